#pragma once
// Start-up and shutdown of the desktop program; returns the process exit code.
int RunTavixT(int argc, char** argv);
