#pragma once

// The commands an expert offers for scripts (IHearthViewerCommands), asked of the expert the
// Help menu runs for an item.

#include <host/ViewerCommands.hpp>

#include <QString>

#include <functional>

class THostIDE;

// The expert the Help menu item with that text runs ('&' marks ignored); 0 when no expert's
// item has it.
int ExpertOfHelpItem(THostIDE &ide, const QString &text);

// Runs act with the commands the expert registered as wizardId offers, nullptr when it offers
// none, as the expert's own code: its package cannot be unloaded meanwhile. Raises EPackageError
// when the expert is no longer registered; whatever act raises passes through.
void CallExpertCommands(THostIDE &ide, int wizardId,
                        const std::function<void(IHearthViewerCommands *commands)> &act);
