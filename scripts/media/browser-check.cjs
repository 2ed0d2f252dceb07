// Plays every menu video and music track in Debian's Chromium (headless,
// through playwright-core) and prints one line per file: "ok <file> ..." once
// the element has loaded and seeked into the file, "FAIL <file> ..." on a
// media error. Writes a screenshot of the videos' frames.
//
// Run by scripts/media/check:  node browser-check.cjs PLAYWRIGHT_CORE_DIR SHOT.png FILE...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');

const [playwrightDir, shot, ...files] = process.argv.slice(2);
const { chromium } = require(playwrightDir);

// The page builds one element per file; each reports into its caption.
function probe(urls) {
  const grid = document.createElement('div');
  grid.style.cssText = 'display:grid;grid-template-columns:repeat(4,320px);gap:4px;background:#222;color:#fff';
  document.body.append(grid);
  for (const url of urls) {
    const video = /\.mp4$/.test(url);
    const el = document.createElement(video ? 'video' : 'audio');
    const cell = document.createElement('div');
    const caption = document.createElement('div');
    caption.className = 'result';
    caption.dataset.state = 'loading';
    el.muted = true;
    if (video) { el.width = 320; el.height = 180; }
    el.addEventListener('loadedmetadata', () => { el.currentTime = Math.min(4, el.duration / 2); });
    el.addEventListener('seeked', () => {
      caption.dataset.state = 'ok';
      caption.textContent = `ok ${decodeURIComponent(url.split('/').pop())} ${video ? `${el.videoWidth}x${el.videoHeight} ` : ''}${el.duration.toFixed(1)} s`;
    });
    el.addEventListener('error', () => {
      caption.dataset.state = 'fail';
      caption.textContent = `FAIL ${decodeURIComponent(url.split('/').pop())} media error ${el.error && el.error.code}`;
    });
    el.preload = 'auto';
    el.src = url;
    cell.append(el, caption);
    grid.append(cell);
  }
}

(async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--allow-file-access-from-files'] });
  try {
    const page = await browser.newPage({ viewport: { width: 1300, height: 600 } });
    // a file: page, so that it may load the file: media
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'media-check-'));
    fs.writeFileSync(path.join(dir, 'index.html'), '<!doctype html><body style="margin:0"></body>');
    await page.goto(pathToFileURL(path.join(dir, 'index.html')).href);
    fs.rmSync(dir, { recursive: true });
    await page.evaluate(probe, files.map((f) => pathToFileURL(path.resolve(f)).href));
    await page.waitForFunction(() => [...document.querySelectorAll('.result')].every((c) => c.dataset.state !== 'loading'),
      null, { timeout: 60000 });
    console.log((await page.$$eval('.result', (cs) => cs.map((c) => c.textContent))).join('\n'));
    await page.screenshot({ path: shot });
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(`FAIL browser: ${e.message}`); process.exit(1); });
