# Build-time configuration of the back-end connection and the platform services.
# The defaults point at the local back-end, so a plain build runs against it.

set(VARNEL_PROJECT_URL "http://127.0.0.1:54321" CACHE STRING "Base URL of the back-end project")
set(VARNEL_ANON_KEY
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJ2YXJuZWwtbG9jYWwiLCJyZWYiOiIxMjciLCJyb2xlIjoiYW5vbiIsImlhdCI6MTc2NTQxMTIwMCwiZXhwIjoyMDgwNzcxMjAwfQ.umlnNlmdYT_AsWofI_-jcIS1ENkMqCM83mks-kwJPVg"
    CACHE STRING "Anonymous API key of the back-end project")
set(VARNEL_UPDATE_FEED_URL "" CACHE STRING "Appcast feed of the update checker (empty: no feed)")
option(VARNEL_AUTOMATIC_UPDATE_CHECKS "Check the update feed at start" OFF)
set(VARNEL_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Base64 Ed25519 public key that update packages must be signed with (scripts/sign-update --public-key); empty: updates are never installed")
set(VARNEL_MAP_TILE_URL "https://tile.openstreetmap.org/{z}/{x}/{y}.png" CACHE STRING "Raster map tile URL template")

include(${CMAKE_CURRENT_LIST_DIR}/VarnelUrlCheck.cmake)

varnel_check_url(VARNEL_PROJECT_URL "${VARNEL_PROJECT_URL}" FALSE)
varnel_check_url(VARNEL_UPDATE_FEED_URL "${VARNEL_UPDATE_FEED_URL}" TRUE)
if(NOT VARNEL_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT VARNEL_UPDATE_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$")
  message(FATAL_ERROR "VARNEL_UPDATE_PUBLIC_KEY must be the base64 text of a 32-byte Ed25519 public key")
endif()
string(LENGTH "${VARNEL_UPDATE_PUBLIC_KEY}" varnel_key_length)
if(NOT varnel_key_length EQUAL 0 AND NOT varnel_key_length EQUAL 44)
  message(FATAL_ERROR "VARNEL_UPDATE_PUBLIC_KEY must be the base64 text of a 32-byte Ed25519 public key")
endif()
if(VARNEL_ANON_KEY STREQUAL "")
  message(FATAL_ERROR "VARNEL_ANON_KEY must not be empty")
endif()
if(VARNEL_AUTOMATIC_UPDATE_CHECKS)
  set(VARNEL_AUTOMATIC_UPDATE_CHECKS_BOOL true)
else()
  set(VARNEL_AUTOMATIC_UPDATE_CHECKS_BOOL false)
endif()
