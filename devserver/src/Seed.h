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

// The images the demo data names (demo/imagem_01.png to
// demo/imagem_12.png in the visit-image bucket); supabase/seed.sql gives
// them to visits only when they are stored.
constexpr int kDemoImages = 12;
void storeDemoImages(Connection &c);

// The size of a busy project: 100,000 unarchived visits (or as many as asked
// for, plus one archived visit per hundred) over 5,000 customers and 40
// responsibles (the accounts given plus made-up ones), with some archived
// rows of each kind, positions on most visits, a few images and reports of a
// few hundred characters. Written with set-based statements, so it takes
// seconds at the default size. Deterministic apart from the dates, which end
// today.
constexpr int kScaleVisits = 100000;
void seedScale(Connection &c, const std::vector<Account> &accounts, int visits = kScaleVisits);

} // namespace devserver
