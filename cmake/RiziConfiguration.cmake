# Build-time settings of a deployment. They stand in for the application information
# that a bundle would carry and for the values of the older sign-in paths. Placeholders
# are kept on purpose: the program checks them where they are used and says what is missing.
set(RIZI_APP_VERSION "${PROJECT_VERSION}" CACHE STRING "Version shown and sent with events and requests")
set(RIZI_APP_BUILD "1" CACHE STRING "Build number")
set(RIZI_NOTEBOOK_PASSKEY_DOMAIN "" CACHE STRING "Relying-party domain of the notebook's passkeys (empty: none)")
set(RIZI_ANALYTICS_TOKEN "$(RIZI_ANALYTICS_TOKEN)" CACHE STRING "Product-analytics project token")
set(RIZI_ANALYTICS_ENDPOINT "https://api.mixpanel.com" CACHE STRING "Product-analytics ingestion origin")
set(RIZI_UPDATE_FEED_URL "$(RIZI_UPDATE_FEED_URL)" CACHE STRING "Software-update feed address")
# The Ed25519 public key (base64 of its 32 bytes) every downloaded update must be signed with;
# the placeholder leaves updates unconfigured.
set(RIZI_UPDATE_PUBLIC_KEY "$(RIZI_UPDATE_PUBLIC_KEY)" CACHE STRING "Software-update signing public key")
set(RIZI_BACKEND_ANON_KEY "REPLACE_WITH_BACKEND_ANON_KEY" CACHE STRING "Hosted backend anonymous key (older sign-in path)")
set(RIZI_GOOGLE_CLIENT_ID "REPLACE_WITH_GOOGLE_CLIENT_ID" CACHE STRING "Google OAuth desktop client identifier (older sign-in path)")
set(RIZI_GOOGLE_SERVER_CLIENT_ID "REPLACE_WITH_GOOGLE_SERVER_CLIENT_ID" CACHE STRING "Google OAuth server client identifier (older sign-in path)")
# The hosted identity provider and the maker's account service.
set(RIZI_COGNITO_REGION "us-east-1" CACHE STRING "Region of the identity provider's user pool")
set(RIZI_COGNITO_DOMAIN "https://rizi-divirur-notes.auth.us-east-1.amazoncognito.com" CACHE STRING
    "Hosted sign-in origin of the user pool")
set(RIZI_COGNITO_ISSUER "https://cognito-idp.us-east-1.amazonaws.com/us-east-1_Rz7Dv4Nb2" CACHE STRING
    "Issuer of the user pool's tokens")
set(RIZI_COGNITO_CLIENT_ID "4f7k2m9q1x8c3v6b0n5h7j2d4s" CACHE STRING "App client identifier at the identity provider")
set(RIZI_ACCOUNT_GATEWAY_ORIGIN "https://k3m9x2q7w1.execute-api.us-east-1.amazonaws.com" CACHE STRING
    "Origin of the account service (legal agreements, account deletion)")
set(RIZI_BACKEND_ORIGIN "https://rzdv7k2m9q4x.backend.rizi-divirur.app" CACHE STRING
    "Hosted backend project origin (share resolution; the older sign-in path)")
# The weather provider the room window asks for the current weather (https; only the rounded
# latitude and longitude are sent), its name as the settings' attribution says it, and the page
# that attribution opens.
set(RIZI_WEATHER_ENDPOINT "https://weather.rizi-divirur.app/v1/weather/current" CACHE STRING
    "Current-weather address of the weather provider")
set(RIZI_WEATHER_PROVIDER_NAME "Rizi Divirur" CACHE STRING "Weather provider's name in the settings' attribution")
set(RIZI_WEATHER_ATTRIBUTION_URL "https://weather.rizi-divirur.app/attribution" CACHE STRING
    "Weather provider's attribution page (https)")
# The host of share links: links are written on it and links on any other host are refused.
set(RIZI_SHARE_HOST "share.rizi-divirur.app" CACHE STRING "Host name of shared-session links")

# A development build may trust the fake services' CA and send the services' hosts to them
# (RIZI_DEV_TRUSTED_CA, RIZI_DEV_SERVICES_PORT); a release build has neither.
option(RIZI_DEVELOPMENT_SERVICES "Let the program use the fake services of a development run" OFF)
if(RIZI_DEVELOPMENT_SERVICES)
  set(RIZI_DEVELOPMENT_SERVICES_VALUE 1)
else()
  set(RIZI_DEVELOPMENT_SERVICES_VALUE 0)
endif()

set(RIZI_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/platform/build_configuration.hpp.in"
               "${RIZI_GENERATED_DIR}/platform/build_configuration.hpp" @ONLY)
