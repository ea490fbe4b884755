#pragma once

namespace quarnel {

/// Lets the editor pane show waveforms and synthesis netlists in their
/// viewers; harmless when repeated.
void registerViewerMakers();

}  // namespace quarnel
