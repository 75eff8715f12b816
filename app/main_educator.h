#pragma once

class QMainWindow;

namespace tarvo {

// The application's entry: builds the process-wide context and puts the root component into the window.
void runTarvo(QMainWindow &window);

} // namespace tarvo
