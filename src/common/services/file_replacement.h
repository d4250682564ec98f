#pragma once

// Replacing a whole file so that its readers see the old or the new content, never a part of
// one: the new content goes to a new file beside the old one, reaches the disk and is renamed
// over it. Unlike QSaveFile, a link at the file's name is replaced by the new file, never
// written through.

#include <QFileDevice>
#include <QString>

#include <functional>

namespace file_replacement {

// Writes the new content through `write` (which returns false, with the reason in its second
// argument, to give up) and puts it in place of `path`. False, with the reason in `error` (for
// the user), when the file could not be replaced; it then stays as it was.
bool replace(const QString& path, const std::function<bool(QFileDevice&, QString&)>& write,
             QString* error);

// True when the volume that holds `folder` has less room left than one more write (64 KiB). A
// write that fills the disk ends part-way, and the libraries then often give no cause: this
// names it.
bool no_room_left(const QString& folder);

// What a full disk is named by, as the user reads it.
QString no_room_cause();

}  // namespace file_replacement
