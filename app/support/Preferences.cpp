/*
 * Turns what the store's observer reports into the changed signal; the shared instance sits behind
 * a pointer, so static destruction passes it by.
 */
#include "support/Preferences.hpp"

namespace quarnel {

Preferences::Preferences(std::filesystem::path file) : store_(std::move(file)) {
  observation_ = store_.observe("", [this](const std::string& key) { Q_EMIT changed(QString::fromStdString(key)); });
}

Preferences& Preferences::shared() {
  static auto* preferences = new Preferences(SettingsStore::defaultLocation());
  return *preferences;
}

}  // namespace quarnel
