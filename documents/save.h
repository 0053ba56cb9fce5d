// Saving a pane as RTF through the save dialog: the result pane's Save button, and the
// source pane when the save question of a drop is answered "Yes".
//
// The window's handler, wired with these helpers:
//   QFileDialog: filter kSaveDialogFilter, default suffix kSaveDefaultSuffix, and the
//       dialog's own overwrite question switched off (QFileDialog::DontConfirmOverwrite),
//       because the file written is savedFileName(chosen), which the dialog does not know;
//   path := savedFileName(chosen); when saveWouldReplace(path), ask before going on;
//   savePane(editor2, path)   (or Editor, for the drop's save question).
#pragma once

#include "engine/text_pane.h"

#include <string>

namespace rivavez::documents {

inline constexpr const char *kSaveDialogFilter = "Rich Text Files (*.RTF *.rtf)";
inline constexpr const char *kSaveDefaultSuffix = "rtf"; // for QFileDialog::setDefaultSuffix

// The file a save writes for the name chosen in the dialog: the name as it is when its
// last component already ends in ".rtf" (any letter case), else the name + ".rtf".
// "x.rtf" writes x.rtf (not x.rtf.rtf); "x" and "x.txt" write x.rtf and x.txt.rtf.
std::string savedFileName(const std::string &chosen);

// True when something already exists at `path`: the window asks before replacing it.
bool saveWouldReplace(const std::string &path);

// Saves the whole pane as RTF to `path`, replacing the file, then clears the pane's
// modified flag. Throws FileError::cannotCreate or StreamError; the flag then stays as it
// was, and a file that existed before is left intact (the file is replaced atomically).
void savePane(TextPane &pane, const std::string &path);

} // namespace rivavez::documents
