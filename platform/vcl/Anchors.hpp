#pragma once

class QWidget;

// Re-lays out the anchored children of parent for its current size at once, also while it is
// hidden (Qt delivers a hidden widget's resize event only when it is shown).
void UpdateAnchoredControls(QWidget *parent);
