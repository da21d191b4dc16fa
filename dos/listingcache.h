// Directory listings kept from one listing to the next, for a program that
// looks names up in the same directories again and again (a message file a
// partner, each open visiting the stats directory). The kernel tells every
// change of a kept directory (inotify): an entry made, removed or renamed is
// put into the kept listing or taken out of it, whoever made the change; a
// directory that was moved or removed, or a lost event, and the listing is
// read again. An entry's type is looked up the first time a visit wants it,
// and a link's anew each time, as what it leads to may change anywhere. A
// listing so kept has the entries a new one would have, not in readdir's
// order: for lookups by name, not for showing.
#pragma once

#include <sys/inotify.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>

#include "dos/filesystem.h"

namespace corvelan::dos {

class ListingCache {
 public:
  ListingCache();
  ~ListingCache();
  ListingCache(const ListingCache&) = delete;
  ListingCache& operator=(const ListingCache&) = delete;

  // From here on, every listing is read anew. The kernel's notices are let
  // go now, while the program goes on: it lets go of them in the
  // background, where closing the notice queue with its watches still on
  // waits for that (some 15 ms at the program's exit).
  void release();

  // As FileSystem::visitDirectory, from the kept listing where the
  // directory can be kept.
  int visit(const std::string& path, EntryVisitor& visitor);

 private:
  struct Key {
    dev_t device;
    ino_t inode;
    bool operator==(const Key&) const = default;
    bool operator<(const Key& other) const {
      return device != other.device ? device < other.device : inode < other.inode;
    }
  };
  // How an entry's type is had: known until the entry changes, looked up
  // anew each time (a link), or not looked up yet.
  enum class Look : unsigned char { known, link, unknown };
  struct Entry {
    HostEntry host;
    Look look = Look::unknown;
  };
  // Names in the order of their upper-case forms, then of their bytes: the
  // names that start with one text (case aside) lie together.
  struct FoldedOrder {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  struct Kept {
    int directory = -1;  // the directory itself, whatever its path becomes
    int watch = -1;
    std::map<std::string, Entry, FoldedOrder> entries;  // by name
  };

  // Reads the directory into a new kept listing: 0, 1 when it is not to be
  // kept (nothing kept then), or -errno.
  int keep(const std::string& path, const Key& key);
  // The entries of the kept directory as readdir gives them, a type looked
  // up only where readdir tells none.
  static int readKept(Kept& kept);
  // Gives the entry the type a listing would show now; false when it is
  // gone already (the event that says so is on its way).
  static bool lookUp(int directory, Entry& e);
  // A new entry of the listing, its type not looked up yet.
  static Entry& add(Kept& kept, std::string_view name);
  void forget(std::map<Key, Kept>::iterator it);
  void forgetAll();
  // Applies every change the kernel has told of.
  void takeEvents();
  void take(const inotify_event& event);

  int notify_;
  bool released_ = false;
  std::map<Key, Kept> kept_;
};

}  // namespace corvelan::dos
