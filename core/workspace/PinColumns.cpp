/*
 * Turns a column set's flags and constraint options into table columns: has() decides each column
 * by itself, present() filters the fixed screen order with it, and headers() gives those left
 * their titles and widths. Nothing is cached, so a changed field counts at the next call.
 */
#include "workspace/PinColumns.hpp"

namespace quarnel {

namespace {

// The order on screen. A column left out here would never be shown, whatever has() says.
constexpr std::array screenOrder{PinColumns::Column::port,       PinColumns::Column::direction,
                                 PinColumns::Column::pin,        PinColumns::Column::live,
                                 PinColumns::Column::bank,       PinColumns::Column::signal,
                                 PinColumns::Column::ioStandard, PinColumns::Column::pull,
                                 PinColumns::Column::drive,      PinColumns::Column::status};

}  // namespace

// Maps by name and not by the enum's value, because the widths stand in another order: live is 3
// in the enum but takes index 8, which is 170.
int PinColumns::width(Column column) {
  using C = Column;
  switch (column) {
    case C::port: return widths[0];
    case C::direction: return widths[1];
    case C::pin: return widths[2];
    case C::signal: return widths[3];
    case C::ioStandard: return widths[4];
    case C::pull: return widths[5];
    case C::drive: return widths[6];
    case C::status: return widths[7];
    case C::live: return widths[8];
    case C::bank: return widths[9];
  }
  return 0;
}

// An option column needs a format that offers at least one value; an empty list hides it just as a
// missing format does.
bool PinColumns::has(Column column) const {
  using C = Column;
  switch (column) {
    case C::live: return live;
    case C::bank: return banks;
    case C::ioStandard: return options && !options->ioStandards.empty();
    case C::pull: return options && !options->pulls.empty();
    case C::drive: return options && !options->drives.empty();
    default: return true;
  }
}

// With only I/O standards to write, no monitor and no bank data this gives port, direction, pin,
// signal, ioStandard, status.
std::vector<PinColumns::Column> PinColumns::present() const {
  std::vector<Column> columns;
  for (const auto column : screenOrder)
    if (has(column)) columns.push_back(column);
  return columns;
}

std::vector<PinColumns::Header> PinColumns::headers() const {
  using C = Column;
  std::vector<Header> headers;
  for (const auto column : present()) {
    std::string title;
    switch (column) {
      case C::port: title = "Port"; break;
      case C::direction: title = "Direction"; break;
      case C::pin: title = "Pin"; break;
      case C::live: title = "Live"; break;
      case C::bank: title = "Bank"; break;
      case C::signal: title = packagePicker ? "Package Pin" : "Board Signal"; break;
      case C::ioStandard: title = "I/O Standard"; break;
      case C::pull: title = "Pull"; break;
      case C::drive: title = "Drive"; break;
      case C::status: title = "Status"; break;
    }
    headers.push_back({std::move(title), width(column)});
  }
  return headers;
}

}  // namespace quarnel
