// The Avahi side of ServiceBrowser: a client on a threaded poll of its own;
// every callback runs on that poll's thread, which alone touches the map of
// resolved services.
#include "network/ServiceAnnouncements.hpp"
#include "network/ServiceBrowser.hpp"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>
#include <dbus/dbus.h>

#include <algorithm>

namespace quarnel {

namespace {

class AvahiBrowser final : public ServiceBrowser {
 public:
  AvahiBrowser(Changed changed, Failed failed) : changed_(std::move(changed)), failed_(std::move(failed)) {}

  // The thread is stopped first, so no callback can run while the objects it uses are freed.
  // Resolvers and the browser hang on the client, and the client on the poll, hence this order.
  // Stopping waits for the poll's thread, so this must not run on that thread. After a start()
  // that failed midway, pointers still null are skipped.
  ~AvahiBrowser() override {
    if (poll_) avahi_threaded_poll_stop(poll_);
    for (auto* resolver : resolvers_) avahi_service_resolver_free(resolver);
    if (browser_) avahi_service_browser_free(browser_);
    if (client_) avahi_client_free(client_);
    if (poll_) avahi_threaded_poll_free(poll_);
  }

  // A step that gives nothing returns its failure here instead of calling failed_; what was made
  // so far stays in the fields for the destructor to free.
  std::expected<void, Failure> start(const std::string& type) {
    poll_ = avahi_threaded_poll_new();
    if (!poll_) return std::unexpected(Failure{"Avahi's event loop couldn't be made"});
    int error = 0;
    // Without AVAHI_CLIENT_NO_FAIL, a missing daemon fails here at once.
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &onClient, this, &error);
    if (!client_) return std::unexpected(unavailable(error));
    browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.c_str(), nullptr,
                                         AvahiLookupFlags(0), &onBrowse, this);
    if (!browser_) return std::unexpected(unavailable(avahi_client_errno(client_)));
    // The thread starts last, so client_ and browser_ are set before a callback on it can read
    // them.
    if (avahi_threaded_poll_start(poll_) < 0) return std::unexpected(Failure{"Avahi's event loop couldn't start"});
    return {};
  }

 private:
  static Failure unavailable(int error) {
    return Failure{std::string("Avahi is not available (") + avahi_strerror(error) + ")"};
  }

  // Avahi makes the first call from inside avahi_client_new, before client_ is set, so the error
  // is read through the client passed in.
  static void onClient(AvahiClient* client, AvahiClientState state, void* self) {
    if (state == AVAHI_CLIENT_FAILURE) static_cast<AvahiBrowser*>(self)->failed_(unavailable(avahi_client_errno(client)));
  }

  static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                       const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* data) {
    auto* self = static_cast<AvahiBrowser*>(data);
    const ServiceAnnouncements::Key key{interface, protocol, name};
    switch (event) {
      case AVAHI_BROWSER_NEW:
        // resolve() looks the key up in where_, so the entry must be there first.
        self->where_[key] = Where{type, domain};
        self->table_.announce(key);
        self->resolve(key);
        break;
      case AVAHI_BROWSER_REMOVE:
        // A resolver still at work for this key isn't cancelled: onResolve finds the announcement
        // gone and drops the answer.
        self->where_.erase(key);
        if (self->table_.withdraw(key)) self->report();
        break;
      case AVAHI_BROWSER_FAILURE: self->failed_(unavailable(avahi_client_errno(self->client_))); break;
      default: break;
    }
  }

  static void onResolve(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                        const char* name, const char*, const char*, const char* host, const AvahiAddress*,
                        std::uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* data) {
    auto* self = static_cast<AvahiBrowser*>(data);
    // The resolver was asked for the browse result's protocol, so that is
    // the announcement it answers.
    const auto asked = self->askedProtocol_.find(resolver);
    const int protocol = asked == self->askedProtocol_.end() ? AVAHI_PROTO_INET : asked->second;
    // The entry goes with its resolver, because a later resolver may get the same address.
    if (asked != self->askedProtocol_.end()) self->askedProtocol_.erase(asked);
    // Off the list, or the destructor would free it a second time.
    std::erase(self->resolvers_, resolver);
    avahi_service_resolver_free(resolver);
    const ServiceAnnouncements::Key key{interface, protocol, name};
    if (!self->table_.isAnnounced(key)) return;  // gone meanwhile
    // Avahi gives up on a resolution after a few seconds: ask again for as
    // long as the service stays announced.
    if (event != AVAHI_RESOLVER_FOUND) return self->resolve(key);
    Service service{name, host ? host : "", port, {}};
    for (auto* item = txt; item; item = avahi_string_list_get_next(item)) {
      char* key = nullptr;
      char* value = nullptr;
      // On success key and value are allocated for the caller, who frees them. An entry "fast"
      // without "=" gives a null value and is kept as an empty string; a key met twice keeps the
      // later value.
      if (avahi_string_list_get_pair(item, &key, &value, nullptr) != 0) continue;
      service.txt[key] = value ? value : "";
      avahi_free(key);
      avahi_free(value);
    }
    // True for each resolution stored, so a name resolved on two interfaces is reported twice,
    // even with the same host and port.
    if (self->table_.resolve(key, std::move(service))) self->report();
  }

  // The key must have an entry in where_, or at() throws. Runs inside a callback on the poll's
  // thread, so onResolve can't come before the new resolver is recorded below.
  void resolve(const ServiceAnnouncements::Key& key) {
    const auto& found = where_.at(key);
    if (auto* resolver = avahi_service_resolver_new(client_, key.interface, key.protocol, key.name.c_str(),
                                                    found.type.c_str(), found.domain.c_str(), AVAHI_PROTO_INET,
                                                    AvahiLookupFlags(0), &onResolve, this)) {
      resolvers_.push_back(resolver);
      askedProtocol_[resolver] = key.protocol;
    }
  }

  void report() { changed_(table_.services()); }

  Changed changed_;
  Failed failed_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiServiceBrowser* browser_ = nullptr;
  // Resolvers still waiting for an answer; this object owns them.
  std::vector<AvahiServiceResolver*> resolvers_;
  struct Where {
    std::string type;
    std::string domain;
  };
  // Gains and loses its keys together with the announcements in table_, which is what lets
  // resolve() use at().
  std::map<ServiceAnnouncements::Key, Where> where_;
  std::map<AvahiServiceResolver*, int> askedProtocol_;
  ServiceAnnouncements table_;
};

}  // namespace

void ServiceBrowser::prepareThreads() { dbus_threads_init_default(); }

std::expected<std::unique_ptr<ServiceBrowser>, ServiceBrowser::Failure> ServiceBrowser::startAvahi(
    const std::string& type, Changed changed, Failed failed) {
  auto browser = std::make_unique<AvahiBrowser>(std::move(changed), std::move(failed));
  // Dropping the browser here runs its destructor, which frees whatever start() made. After a
  // success, reports may come before this function has returned.
  if (auto started = browser->start(type); !started) return std::unexpected(started.error());
  return browser;
}

}  // namespace quarnel
