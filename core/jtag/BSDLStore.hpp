#pragma once
// The user's BSDL files: one file per entity in a folder of the data
// folder, and "index.json" that records for each file the device and
// package it was obtained for, where it came from and its SHA-256. Files
// arrive by import, by download from the vendor checked against the
// device data's SHA-256 and size, or by copy over ssh from the Vivado
// installation of the remote build host. Nothing is kept in memory: every
// call reads the folder anew; callers use it from one thread.

#include "devices/BSDL.hpp"
#include "devices/BSDLSource.hpp"
#include "devices/DeviceEntry.hpp"
#include "support/Date.hpp"
#include "support/Json.hpp"
#include "tools/RemoteHost.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct BSDLStore {
  struct Entry {
    enum class Origin { downloaded, imported, vivadoHost };
    std::string entity;
    /// "family/id" of the device the file was obtained for.
    std::optional<std::string> device;
    std::optional<std::string> package;
    Origin origin = Origin::imported;
    std::string sha256;
    std::string source;  ///< the URL the file came from
    Date added;          ///< whole seconds
    const std::string& id() const { return entity; }
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Failure {
    struct Download {
      std::string message;
      friend bool operator==(const Download&, const Download&) = default;
    };
    struct Changed {
      std::string expected;
      std::string found;
      friend bool operator==(const Changed&, const Changed&) = default;
    };
    struct Unreadable {
      std::string message;
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct WrongEntity {
      std::string expected;
      std::string found;
      friend bool operator==(const WrongEntity&, const WrongEntity&) = default;
    };
    struct Storage {
      std::string message;
      friend bool operator==(const Storage&, const Storage&) = default;
    };
    struct VivadoHost {
      std::string message;
      friend bool operator==(const VivadoHost&, const VivadoHost&) = default;
    };
    struct Cancelled {
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    struct NoVivadoHost {
      friend bool operator==(const NoVivadoHost&, const NoVivadoHost&) = default;
    };
    std::variant<Download, Changed, Unreadable, WrongEntity, Storage, VivadoHost, Cancelled, NoVivadoHost> value;
    static Failure storage(std::string message) { return {Storage{std::move(message)}}; }
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path root;

  /// The store of the user's data folder: "BSDL" in it.
  static BSDLStore shared();
  /// The entity upper-cased, everything but A-Z, 0-9, "_" and "-" made
  /// "_", and ".bsd": never a path outside the store.
  static std::string fileName(std::string_view entity);
  /// UTF-8, else ISO Latin-1, parsed as a BSDL file.
  static std::expected<BSDL, Failure> parseFile(std::string_view bytes);
  /// "family/id".
  static std::string deviceKey(const DeviceEntry& device);

  /// The entries whose files exist, sorted by entity; empty for a missing
  /// or unreadable index.
  std::vector<Entry> loadIndex() const;
  /// The entry of an entity, ignoring case.
  std::optional<Entry> entryForEntity(std::string_view entity) const;
  /// The stored file to use for a device in a package: its own source's
  /// entity first, else an entry recorded for the device (and package).
  std::optional<Entry> entryForDevice(const DeviceEntry& device, const std::optional<std::string>& package) const;
  std::filesystem::path filePath(std::string_view entity) const { return root / fileName(entity); }

  std::expected<void, Failure> ensureFolder() const;
  /// Stores the bytes as the entity's file and records the entry in place
  /// of any for the same entity. An index that can't be read is never
  /// rewritten: the call fails and the index stays.
  std::expected<void, Failure> add(std::string_view bytes, const Entry& entry) const;
  std::expected<void, Failure> remove(const Entry& entry) const;
  std::expected<void, Failure> writeIndex(std::vector<Entry> entries) const;

  /// Downloads the vendor's file of the source (at most its size), checks
  /// its SHA-256 and entity and stores it. Blocking; a stop cancels it.
  std::expected<Entry, Failure> download(const BSDLSource& source, const DeviceEntry& device, Date now,
                                         std::stop_token stop = {}) const;
  /// Copies the source's file from the Vivado installation on the host
  /// over ssh, byte for byte, and stores it. Blocking; a stop ends ssh.
  std::expected<Entry, Failure> fetchFromVivadoHost(const BSDLSource& source, const DeviceEntry& device,
                                                    const std::optional<RemoteHost>& host,
                                                    const std::filesystem::path& ssh, Date now,
                                                    std::stop_token stop = {}) const;
  /// The remote path of a Vivado file: the folder without one trailing
  /// "/", then "/" and the path.
  static std::string vivadoFilePath(const RemoteHost& host, std::string_view vivadoPath);

  friend bool operator==(const BSDLStore&, const BSDLStore&) = default;

 private:
  /// The index as stored (no existence filter, unsorted): empty when there
  /// is none, a failure when there is one that can't be decoded.
  std::expected<std::vector<Entry>, Failure> rawIndex() const;
};

constexpr auto jsonNames(BSDLStore::Entry::Origin) {
  using O = BSDLStore::Entry::Origin;
  using P = std::pair<O, std::string_view>;
  return std::array{P{O::downloaded, "downloaded"}, P{O::imported, "imported"}, P{O::vivadoHost, "vivadoHost"}};
}

void readJson(JsonIn& in, BSDLStore::Entry& entry);
void writeJson(JsonOut& out, const BSDLStore::Entry& entry);

}  // namespace quarnel
