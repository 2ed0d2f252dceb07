export const appTexts = {
  productName: 'Veltrafab',
  slogan: '把工厂画成流程图',
} as const
