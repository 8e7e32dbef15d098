#pragma once

#include "Db.h"

#include <string>

namespace devserver {

struct Account {
  std::string email;
  std::string password;
  std::string nome;
  std::string role;
  std::string id; // filled in by seedAccount
};

// Creates or resets a confirmed account with its profile and responsible row.
void seedAccount(Connection &c, Account &account);

// Catalogs, customers and two years of visits with images, for trying the
// program by hand. Deterministic apart from the dates, which end today.
void seedDemo(Connection &c, const std::vector<Account> &responsibles);

// The size of a busy project: 100,000 unarchived visits over 5,000 customers
// and 40 responsibles (the accounts given plus made-up ones), with some
// archived rows of each kind, every stored location form, a few images and
// reports of a few hundred characters. Written with set-based statements, so
// it takes seconds. Deterministic apart from the dates, which end today.
void seedScale(Connection &c, const std::vector<Account> &accounts);

} // namespace devserver
