/*
 * Runs a small HTTP server on the loopback address inside the process. One thread accepts
 * connections and gives each its own thread, which reads one request, records it, passes it to the
 * answer callback and closes the socket. The recorded requests and the list of client threads
 * share one mutex; an atomic flag ends all the loops.
 */
#include "bridge/CannedEndpoint.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace quarnel::test {

CannedEndpoint::CannedEndpoint(Answer answer) : answer_(std::move(answer)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Room for every connection of a burst, as the application's own server
  // has: a full queue drops connections, which come back a second later.
  ::listen(listener_, SOMAXCONN);
  // The bind above left the port at 0, so the kernel chose a free one, which is read back here.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] {
    for (;;) {
      pollfd ready{listener_, POLLIN, 0};
      // The 50 ms timeout bounds how long a stop request goes unseen while no connection arrives.
      if (::poll(&ready, 1, 50) < 0 || stopping_) return;
      if (!(ready.revents & POLLIN)) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard lock(mutex_);
      clients_.emplace_back([this, client] { serve(client); });
    }
  });
}

CannedEndpoint::~CannedEndpoint() {
  stopping_ = true;
  // The acceptor is joined first, since it adds to clients_; afterwards the list can be walked
  // without the lock.
  acceptor_.join();
  ::close(listener_);
  for (auto& client : clients_) client.join();
}

std::vector<CannedEndpoint::Request> CannedEndpoint::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string CannedEndpoint::http(int status, const std::string& body, const std::string& type) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void CannedEndpoint::serve(int client) {
  std::string received;
  Request request;
  std::size_t headEnd = std::string::npos, length = 0;
  char buffer[65536];
  while (!stopping_) {
    if (headEnd == std::string::npos && (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
      std::istringstream head(received.substr(0, headEnd));
      std::string line;
      std::getline(head, line);
      while (std::getline(head, line)) {
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        auto name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        auto value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // getline leaves the carriage return on each line but the last, whose ending the substr
        // cut off.
        if (!value.empty() && value.back() == '\r') value.pop_back();
        request.headers[name] = value;
      }
      length = std::stoul(request.headers["content-length"]);
    }
    // With a head of 37 bytes and a Content-Length of 5, reading goes on until 37 + 4 + 5 = 46
    // bytes are in.
    if (headEnd != std::string::npos && received.size() >= headEnd + 4 + length) break;
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) continue;
    auto count = ::read(client, buffer, sizeof buffer);
    if (count <= 0) break;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  if (headEnd != std::string::npos) {
    request.body = received.substr(headEnd + 4);
    {
      // The lock ends before the callback runs, so a slow answer holds up neither other
      // connections nor requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    auto answer = answer_(request);
    if (!answer.empty()) [[maybe_unused]] auto sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
  }
  ::close(client);
}

}  // namespace quarnel::test
