#pragma once
// The check states of the mailfolder tree, kept in the data folder's Stats.xml by both
// front ends.
#include <string>

#include "thunderbird/MailfolderTree.h"

// Hooks the tree's check-state saving and loading to the data folder's Stats.xml.
void ConnectCheckStates(CMailfolderTree& tree, const std::string& dataFolder);
