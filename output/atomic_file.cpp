#include "output/atomic_file.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include "model/error.h"

namespace velkid {

void WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
  const QString name = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
  auto cannotCreate = [&] { return Error(FormatMessage(kMsgCannotCreate, fileName)); };
  // A name that does not survive as text (broken UTF-8) or that the system would cut short (a
  // NUL byte) would create some other file than the one asked for: refuse it.
  if (name.isEmpty() || fileName.find('\0') != std::string::npos ||
      name.toUtf8() != QByteArray::fromStdString(fileName))
    throw cannotCreate();

  // The file is replaced by renaming a new file over it, which the folder's permission allows
  // even for a file the user may not write. So an existing target must be a regular file
  // (through symbolic links) that the user may write; a directory, device or pipe is refused
  // too, never replaced.
  const QFileInfo target(name);
  if (target.exists() && (!target.isFile() || !target.isWritable())) throw cannotCreate();

  // The text goes to a temporary file in the target's folder, which replaces the target only
  // after a complete write; until then the old file stays as it was. A symbolic link is written
  // through: the link stays and its target gets the new content. The temporary file is removed
  // on every failure (cancelWriting/commit, or the destructor when an exception leaves).
  // Without a writable folder no temporary file can be made, and the save is refused rather
  // than writing into the old file in place.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw cannotCreate();
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    // A short write does not mark the file as failed: without cancelWriting the commit would
    // install the part that was written.
    file.cancelWriting();
    file.commit();  // discards the temporary file
    throw Error(kMsgWriteError);
  }
  if (!file.commit()) throw Error(kMsgWriteError);
}

}  // namespace velkid
