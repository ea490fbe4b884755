// A name that a macro pastes together is the name the compiler sees: Qt's
// pool made of its pieces, beside a macro that pastes a name of ours and a
// macro that only names the pool in its text.
#include <QThreadPool>

#define QUARNEL_POOL(kind) Q##kind##Pool
#define QUARNEL_WORKER(kind) kind##Worker
#define QUARNEL_SAID(name) #name

struct ReadWorker {};

void macroPastedName() {
  QUARNEL_POOL(Thread)::globalInstance()->start([] {});  // flagged: QThreadPool runs our code
  QUARNEL_WORKER(Read) worker;
  const char* said = QUARNEL_SAID(QThreadPool);
  (void)worker;
  (void)said;
}
