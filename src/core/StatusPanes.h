#pragma once
// The panes of the main window's status bar, by the numbers their widgets are known by
// ("pane112", ...); a front end without panes ignores the number.
namespace pane {
constexpr int Activity = 112;  // what the program is doing or has just done
constexpr int Filters = 179;   // whether filters take part in a scan
constexpr int Results = 113;   // the counts of the result lists
}  // namespace pane
