#include "io/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <optional>

#include "io/ascii.h"
#include "io/descriptor.h"
#include "io/host_errors.h"
#include "io/host_file.h"
#include "io/host_lock.h"

namespace listomat {

namespace {

[[noreturn]] void fail(DosFailure failure) { throw DosError(failure); }

Descriptor open_host(const std::string& path, int flags, mode_t mode = 0) {
  return Descriptor(retry_interrupted(
      [&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); }));
}

// Opens an existing file without ever blocking (a FIFO or a device under the
// name would hold an ordinary open for ever) and refuses anything that is not
// a regular file; nothing when no file is there (or no name is given).
std::optional<Descriptor> open_if_there(const std::string& path, int flags) {
  if (path.empty()) return std::nullopt;
  Descriptor fd = open_host(path, flags | O_NONBLOCK);
  if (!fd) {
    if (errno == ENOENT) return std::nullopt;
    fail_with(errno, path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail_with(errno, path);
  if (!S_ISREG(st.st_mode)) {
    throw DosError(DosFailure::AccessError).with_reason(not_a_file_reason(st.st_mode, path));
  }
  return fd;
}

Descriptor open_existing(const std::string& path, int flags) {
  if (auto fd = open_if_there(path, flags)) return std::move(*fd);
  fail(DosFailure::FileNotFound);
}

// A file for its records, written in place; one the board may only read is
// still read by record. Nothing when no file is there.
std::unique_ptr<File> open_for_records(const std::string& path) {
  try {
    if (auto fd = open_if_there(path, O_RDWR)) {
      return std::make_unique<HostFile>(std::move(*fd), true, path);
    }
  } catch (const DosError& e) {
    if (e.failure() != DosFailure::AccessError) throw;
    if (auto fd = open_if_there(path, O_RDONLY)) {
      return std::make_unique<HostFile>(std::move(*fd), false, path);
    }
  }
  return nullptr;
}

// A new file, made here and now: never a name that exists, never through a
// symbolic link.
Descriptor create_new(const std::string& path) {
  Descriptor fd = open_host(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!fd) fail_with(errno, path);
  return fd;
}

// Whether this run may write the file. Its owner may exactly when the
// owner's write bit is set (access lists and group bits do not apply to the
// owner), and root may write any file; a read-only mount or an immutable
// file refuses the rename that replaces the file just as well. Only another
// user's file is asked of the kernel.
bool may_write(const std::string& host, const struct stat& st) {
  static const uid_t me = ::geteuid();
  if (me == 0) return true;
  if (st.st_uid == me) return (st.st_mode & S_IWUSR) != 0;
  return ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

std::unique_ptr<File> HostFileSystem::open(const std::string& path, OpenMode mode) {
  // A file under a spelling the run remembers is opened at once: the opening
  // is the look, and only a name not found there is looked for among the
  // others in its directory. The run's own hidden file is made the same way:
  // its making fails when the name is taken.
  switch (mode) {
    case OpenMode::Read: {
      const std::string remembered = names_.remembered_host_path(path);
      if (auto fd = open_if_there(remembered, O_RDONLY)) {
        return std::make_unique<HostFile>(std::move(*fd), false, remembered);
      }
      break;
    }
    case OpenMode::Record:
      if (auto file = open_for_records(names_.remembered_host_path(path))) return file;
      break;
    case OpenMode::Create:
      if (is_hidden_name(path)) {
        const std::string hidden = names_.remembered_host_path(path);
        return std::make_unique<HostFile>(create_new(hidden), true, hidden);
      }
      break;
    case OpenMode::Append:
      break;
  }
  const HostNames::Location at = names_.locate(path);
  if (at.name.empty()) fail(DosFailure::AccessError);  // a drive root is no file
  const std::string host = at.host_path();
  switch (mode) {
    case OpenMode::Read:
      if (!at.found) fail(DosFailure::FileNotFound);
      return std::make_unique<HostFile>(open_existing(host, O_RDONLY), false, host);

    case OpenMode::Append: {
      Descriptor fd = at.found ? open_existing(host, O_RDWR | O_APPEND) : create_new(host);
      if (!at.found && ::fcntl(fd.get(), F_SETFL, O_APPEND) != 0) fail_with(errno, host);
      auto file = std::make_unique<HostFile>(std::move(fd), true, host);
      file->seek(file->size());
      return file;
    }

    case OpenMode::Record:
      if (!at.found) fail(DosFailure::FileNotFound);
      if (auto file = open_for_records(host)) return file;
      fail(DosFailure::FileNotFound);

    case OpenMode::Create:
      if (at.found) fail(DosFailure::FileAlreadyExists);
      return std::make_unique<HostFile>(create_new(host), true, host);
  }
  fail(DosFailure::AccessError);
}

void HostFileSystem::rename(const std::string& from, const std::string& to, Replace replace,
                            const RenameVet& vet) {
  if (from.empty() || to.empty() || ascii_upper(from[0]) != ascii_upper(to[0])) {
    fail(DosFailure::RenameAcrossDisks);
  }
  const HostNames::Location source = names_.locate(from);
  const HostNames::Location target = names_.locate(to);
  if (vet) vet(info_of(source), info_of(target));
  if (source.name.empty() || !source.found) fail(DosFailure::FileNotFound);
  if (target.name.empty()) fail(DosFailure::AccessError);
  const std::string old_path = source.host_path();
  const std::string new_path = target.host_path();

  const std::string both = old_path + " to " + new_path;
  if (replace == Replace::Yes) {
    if (::rename(old_path.c_str(), new_path.c_str()) != 0) fail_with(errno, both);
    return;
  }
  if (target.found) fail(DosFailure::FileAlreadyExists);
  // The target must never be replaced, even when it appears after the look
  // above (an upload arriving); plain rename(2) would replace it, and between
  // two hard links of one file it would even report success and change nothing.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) ==
      0) {
    return;
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) fail_with(error, both);
  // The host file system takes no flags: a hard link refuses an existing
  // target just as well. Once the link is made the target holds the file,
  // so a failure to drop the old name comes after the effect.
  if (::link(old_path.c_str(), new_path.c_str()) != 0) fail_with(errno, both);
  if (::unlink(old_path.c_str()) != 0) fail_after_effect(errno, old_path);
}

bool HostFileSystem::exchange(const std::string& a, const std::string& b, const RenameVet& vet) {
  if (a.empty() || b.empty() || ascii_upper(a[0]) != ascii_upper(b[0])) {
    fail(DosFailure::RenameAcrossDisks);
  }
  const HostNames::Location first = names_.locate(a);
  const HostNames::Location second = names_.locate(b);
  if (vet) vet(info_of(first), info_of(second));
  if (first.name.empty() || !first.found || second.name.empty() || !second.found) {
    fail(DosFailure::FileNotFound);
  }
  if (::renameat2(AT_FDCWD, first.host_path().c_str(), AT_FDCWD, second.host_path().c_str(),
                  RENAME_EXCHANGE) == 0) {
    return true;
  }
  // A file system that cannot swap names (a network one, say) refuses the
  // flag as a whole.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  fail_with(errno, first.host_path() + " and " + second.host_path());
}

void HostFileSystem::remove(const std::string& path, const RemoveVet& vet) {
  const HostNames::Location at = names_.locate(path);
  if (vet) vet(info_of(at));
  if (at.name.empty() || !at.found) fail(DosFailure::FileNotFound);
  if (::unlink(at.host_path().c_str()) != 0) fail_with(errno, at.host_path());
}

void HostFileSystem::link(const std::string& from, const std::string& to) {
  const HostNames::Location source = names_.locate(from);
  const HostNames::Location target = names_.locate(to);
  if (source.name.empty() || !source.found) fail(DosFailure::FileNotFound);
  if (target.name.empty()) fail(DosFailure::AccessError);
  if (target.found) fail(DosFailure::FileAlreadyExists);
  if (::link(source.host_path().c_str(), target.host_path().c_str()) != 0) {
    fail_with(errno, source.host_path() + " to " + target.host_path());
  }
}

void HostFileSystem::sync_directory(const std::string& directory) {
  const std::string host = names_.locate_directory(directory).host;
  Descriptor fd = open_host(host, O_RDONLY | O_DIRECTORY);
  if (!fd) fail_with(errno, host, false);
  // Some host file systems cannot flush a directory; nothing more can be done.
  if (retry_interrupted([&] { return ::fsync(fd.get()); }) != 0 && errno != EINVAL) {
    fail_with(errno, host);
  }
}

bool HostFileSystem::replaces_open_files(const std::string& path) {
  try {
    struct statfs where {};
    if (::statfs(names_.locate(path).dir.host.c_str(), &where) != 0) return false;
    switch (static_cast<unsigned long>(where.f_type)) {
      case TMPFS_MAGIC:
      case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
      case XFS_SUPER_MAGIC:
      case BTRFS_SUPER_MAGIC:
        return true;
      default:
        return false;
    }
  } catch (const DosError&) {
    return false;
  }
}

FileInfo HostFileSystem::stat(const std::string& path) {
  return info_of(names_.locate(path));
}

FileInfo HostFileSystem::info_of(const HostNames::Location& at) {
  FileInfo info;
  info.directory = at.dir.id;
  info.name = at.name;
  info.host = at.host_path();
  if (!at.found) return info;
  const std::string& host = info.host;
  struct stat st = at.st;
  if (!at.looked && ::lstat(host.c_str(), &st) != 0) {
    if (errno == ENOENT) return info;
    fail_with(errno, host);
  }
  info.exists = true;
  if (S_ISLNK(st.st_mode) && ::stat(host.c_str(), &st) != 0) return info;  // a dangling link
  info.regular = S_ISREG(st.st_mode);
  info.is_directory = S_ISDIR(st.st_mode);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.mode = st.st_mode & 07777;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.writable = may_write(host, st);
  return info;
}

std::vector<DirectoryEntry> HostFileSystem::list(const std::string& directory) {
  const HostNames::Directory dir = names_.locate_directory(directory);
  // A drive whose directory is not there has no directory at its root.
  if (dir.id == FileId{}) fail(DosFailure::PathNotFound);
  DIR* stream = ::opendir(dir.host.c_str());
  if (stream == nullptr) fail_with(errno, false);
  const std::unique_ptr<DIR, int (*)(DIR*)> open_stream(stream, ::closedir);
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry found{std::string(name)};
    struct stat st {};
    // Through a symbolic link, as the board would open it; a dangling one is no file.
    if (::fstatat(::dirfd(stream), entry->d_name, &st, 0) == 0) {
      found.regular = S_ISREG(st.st_mode);
      found.size = static_cast<std::uint64_t>(st.st_size);
    }
    entries.push_back(std::move(found));
  }
  if (errno != 0) fail_with(errno, false);
  return entries;
}

std::unique_ptr<Lock> HostFileSystem::lock(const std::string& path) {
  const HostNames::Location at = names_.locate(path);
  if (!at.found) fail(DosFailure::FileNotFound);
  return lock_host_path(at.host_path());
}

}  // namespace listomat
