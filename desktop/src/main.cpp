/*
 * Hands control to the application and exits with 0 once it returns.
 */
#include "desktop/src/app/run.h"

int main() { veltra::app::run(); }
