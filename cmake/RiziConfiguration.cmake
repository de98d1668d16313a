# Build-time settings of a deployment. They stand in for the application information
# that a bundle would carry and for the values of the older sign-in paths. Placeholders
# are kept on purpose: the program checks them where they are used and says what is missing.
set(RIZI_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "Version shown and sent with events and requests")
set(RIZI_APP_BUILD "1" CACHE STRING "Build number")
set(RIZI_NOTEBOOK_PASSKEY_DOMAIN "" CACHE STRING "Relying-party domain of the notebook's passkeys (empty: none)")
set(RIZI_ANALYTICS_TOKEN "$(RIZI_ANALYTICS_TOKEN)" CACHE STRING "Product-analytics project token")
set(RIZI_UPDATE_FEED_URL "$(RIZI_UPDATE_FEED_URL)" CACHE STRING "Software-update feed address")
set(RIZI_BACKEND_ANON_KEY "REPLACE_WITH_BACKEND_ANON_KEY" CACHE STRING "Hosted backend anonymous key (older sign-in path)")
set(RIZI_GOOGLE_CLIENT_ID "REPLACE_WITH_GOOGLE_CLIENT_ID" CACHE STRING "Google OAuth desktop client identifier (older sign-in path)")
set(RIZI_GOOGLE_SERVER_CLIENT_ID "REPLACE_WITH_GOOGLE_SERVER_CLIENT_ID" CACHE STRING "Google OAuth server client identifier (older sign-in path)")

set(RIZI_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/app/build_configuration.hpp.in"
               "${RIZI_GENERATED_DIR}/app/build_configuration.hpp" @ONLY)
