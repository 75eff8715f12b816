/*
 * Declares the bulletin and FAQ dialog openers; their implementations ignore the context.
 */
#pragma once

class QWidget;

namespace tarvo {

class AppContext;

void showBulletinDialog(AppContext &ctx, QWidget *parent);
void showFaqDialog(AppContext &ctx, QWidget *parent);

} // namespace tarvo
