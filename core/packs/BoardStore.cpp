#include "packs/BoardStore.hpp"

namespace quarnel {

BoardStore::BoardStore(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background, Scan scan)
    : main_(std::move(main)), background_(std::move(background)), scan_(std::move(scan)) {}

std::shared_ptr<BoardStore> BoardStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                             Scan scan) {
  std::shared_ptr<BoardStore> store(new BoardStore(std::move(main), std::move(background), std::move(scan)));
  store->publish(store->scan_());
  return store;
}

std::shared_ptr<BoardStore> BoardStore::make(std::shared_ptr<Executor> main, std::shared_ptr<Executor> background,
                                             BoardScanner::Locations locations, const DeviceDatabase* database) {
  return make(std::move(main), std::move(background),
              [locations = std::move(locations), database] { return BoardScanner::scan(locations, database); });
}

std::shared_ptr<const BoardLibrary> BoardStore::library() const {
  std::lock_guard lock(mutex_);
  return library_;
}

std::vector<BoardScanner::Problem> BoardStore::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

std::uint64_t BoardStore::revision() const {
  std::lock_guard lock(mutex_);
  return revision_;
}

void BoardStore::rescan() {
  if (scanning_) {
    scanAgain_ = true;
    return;
  }
  scanning_ = true;
  background_->post([weak = weak_from_this(), scan = scan_, main = main_] {
    auto result = std::make_shared<BoardScanner::Result>(scan());
    main->post([weak, result] {
      auto store = weak.lock();
      if (!store) return;
      store->scanning_ = false;
      store->publish(std::move(*result));
      if (std::exchange(store->scanAgain_, false)) store->rescan();
    });
  });
}

BoardStore::Subscription BoardStore::observe(std::function<void()> observer) {
  return observers_.add(std::move(observer));
}

void BoardStore::follow(const std::vector<std::filesystem::path>& folders) {
  using namespace std::chrono_literals;
  for (const auto& folder : folders) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto watcher = FolderWatcher::start(
        folder, 300ms, *main_,
        [weak = weak_from_this()](std::vector<FolderWatcher::Event>) {
          if (auto store = weak.lock()) store->rescan();
        },
        {});
    if (watcher) watchers_.push_back(std::move(watcher));
  }
}

void BoardStore::publish(BoardScanner::Result result) {
  {
    std::lock_guard lock(mutex_);
    library_ = std::make_shared<const BoardLibrary>(std::move(result.library));
    problems_ = std::move(result.problems);
    ++revision_;
  }
  observers_.notify();
}

}  // namespace quarnel
