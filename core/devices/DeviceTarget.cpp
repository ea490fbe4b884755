#include "devices/DeviceTarget.hpp"

namespace quarnel {

void readJson(JsonIn& in, DeviceTarget& target) {
  in.required("family", target.family);
  in.required("device", target.device);
  in.optional("package", target.package);
  in.optional("speed", target.speed);
}

void writeJson(JsonOut& out, const DeviceTarget& target) {
  out.put("family", target.family);
  out.put("device", target.device);
  out.put("package", target.package);
  out.put("speed", target.speed);
}

}  // namespace quarnel
