# vu_graphviz: Graphviz's context and graph libraries with the two plug-ins the product links in
# (dot layout; the core renderers: dot and svg), so no plug-in is loaded at run time. Only
# libhearthgraphviz.so (platform/graph) and tests that read Graphviz's files link it.
pkg_check_modules(GRAPHVIZ REQUIRED IMPORTED_TARGET libgvc libcgraph)
pkg_get_variable(GRAPHVIZ_LIBDIR libgvc libdir)
find_library(GRAPHVIZ_DOT_LAYOUT gvplugin_dot_layout REQUIRED
  PATHS ${GRAPHVIZ_LIBDIR}/graphviz NO_DEFAULT_PATH)
find_library(GRAPHVIZ_CORE gvplugin_core REQUIRED
  PATHS ${GRAPHVIZ_LIBDIR}/graphviz NO_DEFAULT_PATH)
add_library(vu_graphviz INTERFACE)
target_link_libraries(vu_graphviz INTERFACE
  PkgConfig::GRAPHVIZ ${GRAPHVIZ_DOT_LAYOUT} ${GRAPHVIZ_CORE})
