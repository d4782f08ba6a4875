// The headless host's files, each with state of its own: the resets that HeadlessReset runs.
#pragma once

// Recording wave device taken away, its packets, the failure and the packet time, the beeps.
void HeadlessResetAudio();
// Window image black, origin (0, 0), blits, true-colour display, colour dialog answers.
void HeadlessResetDrawing();
// The real joystick back in place of a scripted one, with the default range.
void HeadlessResetJoystick();
// The message queue empty, no frame window, nothing recorded of the mouse, full screen,
// tooltips, documents and dialogs.
void HeadlessResetWindow();
// Every key up and every toggle off.
void HeadlessResetKeys();
// Every font deleted with its face, the font library closed, the system's fonts folder, the
// colours, opaque text, the drawn text and the text screen.
void HeadlessResetText();
