#pragma once
// The product's fixed addresses, built into the program: the update-information document
// (PAD XML), the installation package, the home page and the support address that
// feedback messages go to.
inline constexpr const char* kUpdateDocumentAddress = "https://tavix.example/pad/tavix.xml";
inline constexpr const char* kPackageAddress = "https://tavix.example/download/tavix.zip";
inline constexpr const char* kHomePageAddress = "https://tavix.example/";
inline constexpr const char* kSupportAddress = "support@tavix.example";
// The user guide installed beside the executable (Help/Topics).
inline constexpr const char* kUserGuideFileName = "Tavix.html";
