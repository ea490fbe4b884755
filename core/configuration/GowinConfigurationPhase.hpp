#pragma once
// What a Gowin configuration operation is doing when it reports progress.
// Leaf header: the programmer's callers name it without the engine.

namespace quarnel {

enum class GowinConfigurationPhase { erase, write, verify, reload };

}  // namespace quarnel
