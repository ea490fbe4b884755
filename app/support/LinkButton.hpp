#pragma once
// A button drawn as a link: the palette's link colour, no frame.

#include <QPushButton>

namespace quarnel {

QPushButton* linkButton(const QString& title);

}  // namespace quarnel
