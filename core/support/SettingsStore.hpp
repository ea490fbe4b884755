#pragma once
// The user's settings: one JSON object of whole keys (a key may hold "/")
// stored in settings.json in the config folder, with typed access and
// per-key change notification.

#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class SettingsStore {
 public:
  using Observer = std::function<void(const std::string& key)>;

  /// Ends an observation when destroyed.
  class Observation {
   public:
    Observation() = default;
    Observation(SettingsStore* store, std::uint64_t id) : store_(store), id_(id) {}
    Observation(Observation&& other) noexcept : store_(other.store_), id_(other.id_) { other.store_ = nullptr; }
    Observation& operator=(Observation&& other) noexcept;
    ~Observation();

   private:
    SettingsStore* store_ = nullptr;
    std::uint64_t id_ = 0;
  };

  /// Opens the store in `file`. A file that does not parse is left where
  /// it is until the first change, which moves it aside (".bad") rather
  /// than losing it silently.
  explicit SettingsStore(std::filesystem::path file);

  /// The store of the user's config folder (UserFolders).
  static std::filesystem::path defaultLocation();

  std::optional<Json> value(const std::string& key) const;

  template <class T>
  std::optional<T> get(const std::string& key) const {
    auto json = value(key);
    if (!json) return std::nullopt;
    auto decoded = decodeJson<T>(*json);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }

  template <class T>
  T get(const std::string& key, T fallback) const {
    return get<T>(key).value_or(std::move(fallback));
  }

  /// Stores a value and writes the file; observers of the key hear of it
  /// only when the value changed. Returns false when the file could not be
  /// written (the value is kept in memory).
  template <class T>
  bool set(const std::string& key, const T& value) {
    return setValue(key, encodeJson(value));
  }
  bool setValue(const std::string& key, Json value);
  bool remove(const std::string& key);

  /// Calls `observer` after each change of `key` ("" observes every key),
  /// on the thread that made the change.
  [[nodiscard]] Observation observe(std::string key, Observer observer);

  const std::filesystem::path& file() const { return file_; }

 private:
  bool change(const std::string& key, std::optional<Json> value);
  bool persist();

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::mutex writeMutex_;  ///< held across a write of the file, taken before mutex_
  Json values_ = Json::object();
  bool unreadableOnDisk_ = false;
  std::uint64_t nextObserver_ = 1;
  std::map<std::uint64_t, std::pair<std::string, Observer>> observers_;
};

}  // namespace quarnel
