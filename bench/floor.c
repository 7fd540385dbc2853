#define _GNU_SOURCE  // F_OFD_SETLK
#include "floor.h"

#include <ctype.h>
#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

struct ListedFile {
  char name[NAME_MAX + 1];
  char upper[NAME_MAX + 1];
  char line[NAME_MAX + 64];
};

static int by_upper_name(const void* a, const void* b) {
  return strcmp(((const struct ListedFile*)a)->upper, ((const struct ListedFile*)b)->upper);
}

static int report_text(int report, const char* text) {
  for (; *text != '\0'; ++text) {
    if (write(report, text, 1) != 1) return -1;
  }
  return 0;
}

// Takes the locks of both kinds that other programs may hold, without
// waiting: `exclusive` for writing, shared for reading.
static int lock_both(int fd, int exclusive) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return -1;
  struct flock record = {.l_type = exclusive ? F_WRLCK : F_RDLCK, .l_whence = SEEK_SET};
  return fcntl(fd, F_OFD_SETLK, &record);
}

// The listing: one line per *.msg file of the directory `net`, "name size
// date" and CR LF, sorted by the upper-cased name as DIRFILE is, and the
// bytes free. NULL when it fails; `files` and `count` give the files.
static char* list_messages(int net, struct ListedFile** files, size_t* count, size_t* size) {
  const int listed = dup(net);
  DIR* dir = listed < 0 ? NULL : fdopendir(listed);
  if (dir == NULL) return NULL;
  size_t room = 0;
  int failed = 0;
  *files = NULL;
  *count = 0;
  for (const struct dirent* entry; !failed && (entry = readdir(dir)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    if (length <= 4 || strcasecmp(entry->d_name + length - 4, ".msg") != 0) continue;
    if (*count == room) {
      room = room == 0 ? 64 : room * 2;
      struct ListedFile* more = realloc(*files, room * sizeof **files);
      if (more == NULL) {
        failed = 1;
        break;
      }
      *files = more;
    }
    struct stat st;
    struct tm local;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        localtime_r(&st.st_mtime, &local) == NULL) {
      failed = 1;
      break;
    }
    struct ListedFile* file = &(*files)[(*count)++];
    for (size_t i = 0; i <= length; ++i) {
      file->name[i] = entry->d_name[i];
      file->upper[i] = (char)toupper((unsigned char)entry->d_name[i]);
    }
    snprintf(file->line, sizeof file->line, "%s %lld %02d-%02d-%02d %2d:%02d\r\n",
             entry->d_name, (long long)st.st_size, local.tm_mon + 1, local.tm_mday,
             local.tm_year % 100, local.tm_hour, local.tm_min);
  }
  closedir(dir);
  struct statfs disk;
  char* listing = NULL;
  if (!failed && fstatfs(net, &disk) == 0) listing = malloc(*count * sizeof (*files)->line + 64);
  if (listing != NULL) {
    qsort(*files, *count, sizeof **files, by_upper_name);
    *size = 0;
    for (size_t i = 0; i < *count; ++i) {
      const size_t length = strlen((*files)[i].line);
      memcpy(listing + *size, (*files)[i].line, length);
      *size += length;
    }
    *size += (size_t)snprintf(listing + *size, 64, "%llu bytes free\r\n",
                              (unsigned long long)disk.f_bavail * (unsigned long long)disk.f_bsize);
  }
  return listing;
}

// Reads the open file `fd` into `into` (room for `room` bytes) a sector at a
// time, as a DOS program reads a text file, up to its end or the room's.
// Gives the bytes read, or -1.
static ssize_t read_sectors(int fd, char* into, size_t room) {
  size_t size = 0;
  ssize_t got = 1;
  while (size < room && (got = read(fd, into + size, room - size < 512 ? room - size : 512)) > 0) {
    size += (size_t)got;
  }
  return got < 0 ? -1 : (ssize_t)size;
}

// A shared lock of both kinds, and the look for a record lock of this very
// process in the way: closing any handle of the file would end that one.
static int lock_shared(int fd) {
  if (lock_both(fd, 0) != 0) return -1;
  struct flock probe = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  return fcntl(fd, F_OFD_GETLK, &probe);
}

static int read_config(int root, const char* path, enum ZandrelFloorWork work) {
  const int fd = work == ZANDREL_FLOOR_SAFE
                     ? openat(root, "CONFIG.DOG", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                     : open(path, O_RDONLY);
  if (fd < 0) return -1;
  char text[512];
  int status = 0;
  if (work == ZANDREL_FLOOR_SAFE) {
    struct stat st;
    status = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? lock_shared(fd) : -1;
  }
  if (status == 0 && read_sectors(fd, text, sizeof text) < 0) status = -1;
  return close(fd) == 0 ? status : -1;
}

// An old DIRFILE is removed only once no other program has it open for
// writing: a shared lock on it, held for a moment, says so.
static int remove_old_dirfile(int root) {
  const int old = openat(root, "DIRFILE", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (old < 0) return errno == ENOENT ? 0 : -1;
  int status = lock_shared(old);
  if (close(old) != 0) status = -1;
  return status == 0 ? unlinkat(root, "DIRFILE", 0) : -1;
}

// DIRFILE made without a name where the file system can, locked exclusively
// and written before it is named, so that no other program sees it half
// written or takes it first; elsewhere made new under its name and locked.
static int make_dirfile(int root, const char* listing, size_t size) {
  int named = 0;
  int fd = openat(root, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    fd = openat(root, "DIRFILE", O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    named = 1;
  }
  int status = lock_both(fd, 1);
  if (status == 0 && pwrite(fd, listing, size, 0) != (ssize_t)size) status = -1;
  if (status == 0 && !named && linkat(fd, "", root, "DIRFILE", AT_EMPTY_PATH) != 0) {
    // Without the right to link a handle itself, its name under /proc does.
    char self[64];
    snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, root, "DIRFILE", AT_SYMLINK_FOLLOW) != 0) status = -1;
  }
  if (status != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

static int write_dirfile(int root, const char* path, const char* listing, size_t size,
                         enum ZandrelFloorWork work) {
  if (work == ZANDREL_FLOOR_SAFE && remove_old_dirfile(root) != 0) return -1;
  const int fd = work == ZANDREL_FLOOR_SAFE ? make_dirfile(root, listing, size)
                                            : open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  int status = 0;
  if (work == ZANDREL_FLOOR_BARE && write(fd, listing, size) != (ssize_t)size) status = -1;
  if (status == 0 && work == ZANDREL_FLOOR_BARE && lseek(fd, 0, SEEK_SET) != 0) status = -1;
  // Read back through the handle it was written through, to its end, and
  // compared with what was written.
  char* back = status == 0 ? malloc(size + 1) : NULL;
  const ssize_t read_back = back == NULL ? -1 : read_sectors(fd, back, size + 1);
  if (read_back < 0) status = -1;
  if (status == 0 && work == ZANDREL_FLOOR_SAFE &&
      (read_back != (ssize_t)size || memcmp(back, listing, size) != 0)) {
    status = -1;
  }
  free(back);
  if (status == 0 && work == ZANDREL_FLOOR_SAFE) {
    // Removed by its identity: the name must still be the file written.
    struct stat mine;
    struct stat named;
    if (fstat(fd, &mine) != 0 || fstatat(root, "DIRFILE", &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        mine.st_dev != named.st_dev || mine.st_ino != named.st_ino) {
      status = -1;
    }
  }
  if (status == 0) status = work == ZANDREL_FLOOR_SAFE ? unlinkat(root, "DIRFILE", 0) : unlink(path);
  if (close(fd) != 0) status = -1;
  return status;
}

static int flag(int net, const char* net_path, const char* name, enum ZandrelFloorWork work) {
  int fd;
  if (work == ZANDREL_FLOOR_SAFE) {
    fd = openat(net, name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } else {
    char path[PATH_MAX + NAME_MAX + 2];
    snprintf(path, sizeof path, "%s/%s", net_path, name);
    fd = open(path, O_RDWR);
  }
  if (fd < 0) return -1;
  int status = 0;
  if (work == ZANDREL_FLOOR_SAFE) {
    struct stat st;
    status = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 ? 0 : -1;
    if (status == 0) status = lock_both(fd, 1);
  }
  if (status == 0 && pwrite(fd, "X", 1, 179) != 1) status = -1;
  return close(fd) == 0 ? status : -1;
}

int zandrel_floor_run(const char* root_path, int report, enum ZandrelFloorWork work) {
  char net_path[PATH_MAX];
  char config_path[PATH_MAX];
  char dirfile_path[PATH_MAX];
  snprintf(net_path, sizeof net_path, "%s/net", root_path);
  snprintf(config_path, sizeof config_path, "%s/CONFIG.DOG", root_path);
  snprintf(dirfile_path, sizeof dirfile_path, "%s/DIRFILE", root_path);
  const int root = open(root_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return -1;
  const int net = openat(root, "net", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int status = net < 0 ? -1 : report_text(report, "Zandrel V4.3\r\n");
  if (status == 0) status = read_config(root, config_path, work);
  struct ListedFile* files = NULL;
  size_t count = 0;
  size_t size = 0;
  char* listing = status == 0 ? list_messages(net, &files, &count, &size) : NULL;
  if (listing == NULL) status = -1;
  if (status == 0) status = write_dirfile(root, dirfile_path, listing, size, work);
  long highest = 0;
  for (size_t i = 0; status == 0 && i < count; ++i) {
    const long number = strtol(files[i].name, NULL, 10);
    if (number > highest) highest = number;
  }
  char line[64];
  snprintf(line, sizeof line, "Highest message: %ld.MSG\r\n\r\r\n", highest);
  if (status == 0) status = report_text(report, line);
  for (size_t i = 0; status == 0 && i < count; ++i) {
    status = flag(net, net_path, files[i].name, work);
  }
  if (status == 0) status = report_text(report, "All Messages Now Flagged.\r\n\r\r\n\n\r\n");
  free(listing);
  free(files);
  if (net >= 0 && close(net) != 0) status = -1;
  if (close(root) != 0) status = -1;
  return status;
}
