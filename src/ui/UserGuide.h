#pragma once
// Help/"&Topics": the user guide "Tavix.html" beside the executable, opened by the desktop's
// browser.
// Opens the guide of the running executable; false when it is missing or could not be
// handed to the desktop (not reported to the user).
bool OpenUserGuide();
