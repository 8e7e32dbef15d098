#pragma once
// ClassificacaoRepository is declared with the other catalog in CatalogRepository.h;
// this header stays for the sources that still include it by this name.

#include "repositories/CatalogRepository.h"
