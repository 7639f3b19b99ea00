# cmake -DCMARK=<cmark-gfm> -DSOURCE=<folder of the .md files> -DOUTPUT=<index.html> -P render.cmake
# Each chapter is rendered with raw HTML kept (the section anchors are <a id> in the headings) and its pipe
# tables as HTML tables.
file(GLOB _chapters ${SOURCE}/*.md)
list(SORT _chapters)
set(_body "")
foreach(_chapter IN LISTS _chapters)
  execute_process(COMMAND ${CMARK} --unsafe --smart -e table ${_chapter}
                  OUTPUT_VARIABLE _html RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cmark failed on ${_chapter}: ${_err}")
  endif()
  string(APPEND _body "<section>\n${_html}</section>\n")
endforeach()
file(READ ${SOURCE}/manual.css _css)
get_filename_component(_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${_dir})
file(WRITE ${OUTPUT}.part "<!DOCTYPE html>
<html lang=\"zh-CN\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Quillmere 物资管理 使用手册</title>
<style>
${_css}</style>
</head>
<body>
${_body}</body>
</html>
")
file(RENAME ${OUTPUT}.part ${OUTPUT})
