# The program's pictures, drawn by hand as SVG in packaging/icons and turned
# into PNGs here (rsvg-convert, package librsvg2-bin) when the project is
# configured, and again whenever an SVG changes:
#
#   ${VARNEL_ICON_BUILD_DIR}/hicolor/<N>x<N>/apps/<app id>.png  the icon theme sizes
#   ${VARNEL_ICON_BUILD_DIR}/images/AppIcon.png                 the icon at 256 px
#   ${VARNEL_ICON_BUILD_DIR}/images/LogoRelatorio.png           the report's header logo
#
# The PNGs are resources of the program (window icon, report logo) and are
# installed into the icon theme.

set(VARNEL_APP_ID "app.varnel.Varnel")
set(VARNEL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VARNEL_ICON_SOURCE_DIR ${PROJECT_SOURCE_DIR}/packaging/icons)
set(VARNEL_ICON_BUILD_DIR ${PROJECT_BINARY_DIR}/icons)

find_program(VARNEL_RSVG_CONVERT rsvg-convert)
if(NOT VARNEL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: install librsvg2-bin (scripts/setup)")
endif()

# Renders svg into png at width × height, unless png is already newer.
function(varnel_render_svg svg png width height)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
  if(EXISTS ${png} AND NOT ${svg} IS_NEWER_THAN ${png})
    return()
  endif()
  get_filename_component(folder ${png} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${VARNEL_RSVG_CONVERT} --width=${width} --height=${height} --output=${png} ${svg}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "rendering ${svg} failed: ${errors}")
  endif()
endfunction()

set(varnel_icon_svg ${VARNEL_ICON_SOURCE_DIR}/${VARNEL_APP_ID}.svg)
foreach(size IN LISTS VARNEL_ICON_SIZES)
  varnel_render_svg(${varnel_icon_svg} ${VARNEL_ICON_BUILD_DIR}/hicolor/${size}x${size}/apps/${VARNEL_APP_ID}.png
                    ${size} ${size})
endforeach()
varnel_render_svg(${varnel_icon_svg} ${VARNEL_ICON_BUILD_DIR}/images/AppIcon.png 256 256)
# Twice the size it takes in the report's header (156 × 56 points at most),
# so it stays sharp when the PDF is printed.
varnel_render_svg(${VARNEL_ICON_SOURCE_DIR}/LogoRelatorio.svg ${VARNEL_ICON_BUILD_DIR}/images/LogoRelatorio.png 888 336)
