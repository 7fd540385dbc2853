#include "floor.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct ListedFile {
  char upper[NAME_MAX + 1];
  char line[NAME_MAX + 64];
};

static int by_upper_name(const void* a, const void* b) {
  return strcmp(((const struct ListedFile*)a)->upper, ((const struct ListedFile*)b)->upper);
}

// The listing: one line per *.msg file of `net`, "name size date" and CR LF,
// sorted by the upper-cased name as DIRFILE is. NULL when it fails.
static char* list_messages(const char* net, size_t* size) {
  DIR* dir = opendir(net);
  if (dir == NULL) return NULL;
  struct ListedFile* files = NULL;
  size_t count = 0;
  size_t room = 0;
  int failed = 0;
  for (const struct dirent* entry; !failed && (entry = readdir(dir)) != NULL;) {
    const size_t length = strlen(entry->d_name);
    if (length <= 4 || strcasecmp(entry->d_name + length - 4, ".msg") != 0) continue;
    if (count == room) {
      room = room == 0 ? 64 : room * 2;
      struct ListedFile* more = realloc(files, room * sizeof *files);
      if (more == NULL) {
        failed = 1;
        break;
      }
      files = more;
    }
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0) {
      failed = 1;
      break;
    }
    struct ListedFile* file = &files[count++];
    for (size_t i = 0; i <= length; ++i) {
      file->upper[i] = (char)toupper((unsigned char)entry->d_name[i]);
    }
    snprintf(file->line, sizeof file->line, "%s %lld %lld\r\n", entry->d_name,
             (long long)st.st_size, (long long)st.st_mtime);
  }
  closedir(dir);
  char* listing = failed ? NULL : malloc(count * sizeof files->line + 1);
  if (listing != NULL) {
    qsort(files, count, sizeof *files, by_upper_name);
    *size = 0;
    for (size_t i = 0; i < count; ++i) {
      const size_t length = strlen(files[i].line);
      memcpy(listing + *size, files[i].line, length);
      *size += length;
    }
  }
  free(files);
  return listing;
}

static int write_whole(const char* path, const char* bytes, size_t size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  const int written = write(fd, bytes, size) == (ssize_t)size;
  return close(fd) == 0 && written ? 0 : -1;
}

// Reads `path` into `into` (room for `room` bytes and a NUL) a sector at a
// time, as a DOS program reads a text file.
static int read_whole(const char* path, char* into, size_t room) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  size_t size = 0;
  for (ssize_t got; size < room && (got = read(fd, into + size, room - size < 512 ? room - size : 512)) > 0;) {
    size += (size_t)got;
  }
  into[size] = '\0';
  return close(fd);
}

static int flag(const char* net, const char* name) {
  char path[PATH_MAX + NAME_MAX + 2];
  snprintf(path, sizeof path, "%s/%s", net, name);
  const int fd = open(path, O_RDWR);
  if (fd < 0) return -1;
  const int written = pwrite(fd, "X", 1, 179) == 1;
  return close(fd) == 0 && written ? 0 : -1;
}

int zandrel_floor_run(const char* root) {
  char net[PATH_MAX];
  char dirfile[PATH_MAX];
  snprintf(net, sizeof net, "%s/net", root);
  snprintf(dirfile, sizeof dirfile, "%s/DIRFILE", root);
  size_t size = 0;
  char* listing = list_messages(net, &size);
  if (listing == NULL) return -1;
  int status = write_whole(dirfile, listing, size);
  if (status == 0) status = read_whole(dirfile, listing, size);
  if (status == 0) status = unlink(dirfile);
  for (char* line = listing; status == 0 && *line != '\0';) {
    char* end = strstr(line, "\r\n");
    if (end == NULL) break;
    *end = '\0';
    line[strcspn(line, " ")] = '\0';
    status = flag(net, line);
    line = end + 2;
  }
  free(listing);
  return status;
}
