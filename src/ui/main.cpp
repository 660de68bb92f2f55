// The desktop program: start-up and the program's loop live in TavixTGui.
#include "ui/TavixTGui.h"

int main(int argc, char** argv) { return RunTavixT(argc, argv); }
