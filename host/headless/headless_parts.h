// The headless host's files, each with state of its own: the resets that HeadlessReset runs.
#pragma once

// Recording wave device taken away, its packets, the failure and the packet time, the beeps.
void HeadlessResetAudio();
// The canvas as at the start (image black, origin (0, 0), every font deleted with the font
// library, the system's fonts folder, the colours, opaque text), blits, true-colour display,
// colour dialog answers.
void HeadlessResetDrawing();
// The real joystick back in place of a scripted one, with the default range.
void HeadlessResetJoystick();
// The message queue empty, no instance socket, no frame window, nothing recorded of the mouse,
// full screen, tooltips, documents and dialogs.
void HeadlessResetWindow();
// Every key up and every toggle off.
void HeadlessResetKeys();
// The drawn text and the text screen.
void HeadlessResetText();
