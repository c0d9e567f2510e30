// The program's window: the web view runtime check and the shell's window,
// with GTK and WebKit behind them.
#pragma once

#include "velmo/shell/run.h"

namespace velmo::shell {

WindowSide window_side();

}  // namespace velmo::shell
