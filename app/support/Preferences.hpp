#pragma once
// The application's view of the user's settings: the core's settings store
// in the config folder, with changes announced as a Qt signal on the GUI
// thread. Keys are kept whole, so a folder path may be part of one.

#include "support/SettingsStore.hpp"

#include <QObject>
#include <QString>

#include <memory>

namespace quarnel {

class Preferences final : public QObject {
  Q_OBJECT
 public:
  explicit Preferences(std::filesystem::path file);
  /// The store of the user's config folder, made on first use.
  static Preferences& shared();

  SettingsStore& store() { return store_; }

  template <class T>
  T get(const QString& key, T fallback) const {
    return store_.get<T>(key.toStdString(), std::move(fallback));
  }
  template <class T>
  std::optional<T> get(const QString& key) const {
    return store_.get<T>(key.toStdString());
  }
  template <class T>
  void set(const QString& key, const T& value) {
    store_.set(key.toStdString(), value);
  }
  void remove(const QString& key) { store_.remove(key.toStdString()); }

 Q_SIGNALS:
  void changed(const QString& key);

 private:
  SettingsStore store_;
  SettingsStore::Observation observation_;
};

}  // namespace quarnel
