#pragma once

#include <memory>

class QMainWindow;

namespace tarvo {

class AppContext;

// The application's entry: fixes the flavour and the Turkish formatting locale, loads the server
// address override, builds the process-wide context and puts the root widget into the window.
// The caller keeps the returned context alive until after the window is gone.
[[nodiscard]] std::unique_ptr<AppContext> runTarvo(QMainWindow &window);

} // namespace tarvo
