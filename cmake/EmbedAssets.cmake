# holvanta_embed_assets(OUT_VAR <var> FUNCTION <name> DIR <folder> [FALLBACK <folder>])
#
# Generates <name>.cpp in the current binary folder: every file of DIR brotli-compressed into an
# AssetTable returned by holvanta::<name>() (see src/config/assets.hpp). When DIR is missing or
# empty, FALLBACK is embedded instead. The file lists are globbed with CONFIGURE_DEPENDS, so a
# build notices files that appear, change or go away (a fresh `npm run build` of web/dist).
# Needs the holvanta_asset_gen tool target (src/config). Sets <var> to the generated source.
function(holvanta_embed_assets)
  cmake_parse_arguments(E "" "OUT_VAR;FUNCTION;DIR;FALLBACK" "" ${ARGN})
  file(GLOB_RECURSE _deps CONFIGURE_DEPENDS "${E_DIR}/*")
  set(_fallback_args)
  if(E_FALLBACK)
    file(GLOB_RECURSE _fallback_deps CONFIGURE_DEPENDS "${E_FALLBACK}/*")
    list(APPEND _deps ${_fallback_deps})
    set(_fallback_args --fallback ${E_FALLBACK})
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${E_FUNCTION}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND holvanta_asset_gen --dir ${E_DIR} --out ${_out} --function ${E_FUNCTION} ${_fallback_args}
    DEPENDS holvanta_asset_gen ${_deps}
    COMMENT "Embedding assets of ${E_DIR}"
    VERBATIM)
  # Generated tables name their arrays alike; they compile on their own.
  set_source_files_properties(${_out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  set(${E_OUT_VAR} ${_out} PARENT_SCOPE)
endfunction()
