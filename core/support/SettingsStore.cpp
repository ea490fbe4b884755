/*
 * Keeps settings as one JSON object in memory, read whole from the file at construction and
 * written whole after each change. Both setValue() and remove() go through change(), which edits
 * the values under mutex_, has persist() write them and then calls the matching observers. Two
 * locks divide the work: mutex_ guards the values and observers for short moments, while
 * writeMutex_ is held for a whole write.
 */
#include "support/SettingsStore.hpp"

#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <vector>

namespace quarnel {

namespace fs = std::filesystem;

SettingsStore::Observation& SettingsStore::Observation::operator=(Observation&& other) noexcept {
  if (this != &other) {
    this->~Observation();
    store_ = other.store_;
    id_ = other.id_;
    other.store_ = nullptr;
  }
  return *this;
}

// A moved-from or default Observation has no store and does nothing here. The store is held by
// plain pointer, so it must outlive its observations.
SettingsStore::Observation::~Observation() {
  if (!store_) return;
  std::lock_guard lock(store_->mutex_);
  store_->observers_.erase(id_);
  store_ = nullptr;
}

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) {
  auto text = readFile(file_);
  if (!text) return;  // no settings yet
  auto json = parseJson(*text);
  // Text that parses to something other than an object, such as an array, counts as unreadable
  // too, and the store then starts empty.
  if (json && json->is_object()) values_ = std::move(*json);
  else unreadableOnDisk_ = true;
}

fs::path SettingsStore::defaultLocation() { return UserFolders::fromEnvironment().config / "settings.json"; }

std::optional<Json> SettingsStore::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return *it;
}

bool SettingsStore::setValue(const std::string& key, Json value) { return change(key, std::move(value)); }

bool SettingsStore::remove(const std::string& key) { return change(key, std::nullopt); }

SettingsStore::Observation SettingsStore::observe(std::string key, Observer observer) {
  std::lock_guard lock(mutex_);
  const auto id = nextObserver_++;
  observers_.emplace(id, std::pair{std::move(key), std::move(observer)});
  return Observation(this, id);
}

bool SettingsStore::change(const std::string& key, std::optional<Json> value) {
  std::vector<Observer> toCall;
  {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    const bool present = it != values_.end();
    // Setting an equal value or removing an absent key succeeds at once, with no write and no
    // notification.
    if (value ? (present && *it == *value) : !present) return true;
    if (value) values_[key] = std::move(*value);
    else values_.erase(it);
    for (const auto& [id, entry] : observers_)
      if (entry.first.empty() || entry.first == key) toCall.push_back(entry.second);
  }
  const bool written = persist();
  // The observers were copied under mutex_ and run after its release, so one may call value() or
  // setValue() without deadlock. They hear of the change even when the write failed, since the
  // value in memory did change.
  for (const auto& observer : toCall) observer(key);
  return written;
}

// Writes take turns, each with the values as they are when its turn comes:
// an older copy written after a newer one would lose another thread's change.
bool SettingsStore::persist() {
  std::lock_guard writing(writeMutex_);
  Json snapshot;
  {
    std::lock_guard lock(mutex_);
    // Copying under the lock lets readers go on during the slow formatting and writing.
    snapshot = values_;
  }
  std::error_code error;
  fs::create_directories(file_.parent_path(), error);  // writes: the user's settings file
  if (unreadableOnDisk_) {
    fs::rename(file_, fs::path(file_).concat(".bad"), error);  // writes: the user's settings file
    unreadableOnDisk_ = false;
  }
  auto text = prettyJSONText(snapshot);
  if (!text) return false;
  // writes: the user's settings file
  return writeFileAtomically(file_, *text, fs::perms::owner_read | fs::perms::owner_write).has_value();
}

}  // namespace quarnel
