#pragma once

class QWidget;

namespace tarvo {

class AppContext;

// The settings dialog, opened on `tab` (0 profile, 1 general, 2 service, 3 users).
void showSettingsDialog(AppContext &ctx, QWidget *parent, int tab);

} // namespace tarvo
