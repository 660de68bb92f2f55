#pragma once
// The result lists as the main window embeds them: the lists of CResultsLists placed by the
// window's layout, the window's Results menus as their context menus, the viewer library
// loaded from the executable's folder, and the information box for list reports.
#include <memory>

#include "ui/FormMainSeams.h"

// The factory the main window uses for its results lists.
std::unique_ptr<IResultsArea> CreateResultsArea(FormMain& window, QWidget* parent);
