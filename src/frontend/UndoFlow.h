#pragma once
// Undo Last Action as the desktop program carries it out, apart from its question and its
// boxes: which record the command offers, and what the program holds after the undo.
#include <functional>
#include <string>

#include "actions/Undo.h"
#include "actions/UndoJournal.h"

class CTavixTApp;
class CScanDriver;

// The record the command offers: the last one of the journal with wipes or copies that is
// not undone. False when there is none, or the journal cannot be read.
bool FindUndoOffer(const std::string& journalPath, STR_UNDO_RECORD& record);

// Undoes the record. The mailfolders it changed are read again by the next scan, and the
// last scan's lists, which showed the state before the undo, are emptied.
STR_UNDO_OUTCOME UndoAndForget(CTavixTApp& app, CScanDriver& driver, const std::string& recordId,
                               const std::function<bool()>& thunderbirdRunning);
