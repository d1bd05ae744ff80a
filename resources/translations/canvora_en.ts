<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ProductName</name>
    <message>
        <source>Canvora</source>
        <translation>Canvora</translation>
    </message>
    <message>
        <source>PELOR</source>
        <translation>PELOR</translation>
    </message>
</context>
<context>
    <name>MacMenu</name>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>&amp;Run</source>
        <translation>&amp;Run</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;help...</source>
        <translation>&amp;help...</translation>
    </message>
    <message>
        <source>PELOR web-site</source>
        <translation>PELOR web-site</translation>
    </message>
    <message>
        <source>About PELOR</source>
        <translation>About PELOR</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>Preferences...</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>%1 home page...</source>
        <translation>%1 home page...</translation>
    </message>
</context>
<context>
    <name>PluginErrorMessage</name>
    <message>
        <source>Installation</source>
        <translation>Installation</translation>
    </message>
    <message>
        <source>Please drag this file into the Plugins folder of Photoshop or Photoshop Elements.</source>
        <translation>Please drag this file into the Plugins folder of Photoshop or Photoshop Elements.</translation>
    </message>
</context>
<context>
    <name>StyleName</name>
    <message>
        <source>PelorStyle</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>MidStyle</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>DarkStyle</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>ModernStyle</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>ModernGray</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>ModernDarkShadow</source>
        <translation>Dark</translation>
    </message>
    <message>
        <source>ModernLightShadow</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>ModernMidShadow</source>
        <translation>Gray</translation>
    </message>
</context>
<context>
    <name>QApplication</name>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
</context>
<context>
    <name>PosterUIClass</name>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Outlines</source>
        <translation>Outlines</translation>
    </message>
    <message>
        <source>Radius of Simplicity</source>
        <translation>Radius of Simplicity</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>Posterizing</source>
        <translation>Posterizing</translation>
    </message>
    <message>
        <source>Smooth Segment</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Level of Detail</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Thickness</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>Reg</source>
        <translation>Definition</translation>
    </message>
    <message>
        <source>Smooth Edge</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>comicsImageBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Image&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameters of this field affect the simplification of the picture and the reproduction of colors.</translation>
    </message>
    <message>
        <source>comicsRadius_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Radius of Simplicity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Degree of posterization of the image. This parameter affects the size of the area which is simplified. The higher the value, the more homogeneous areas become.</translation>
    </message>
    <message>
        <source>comicsBlur_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blur&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This effect smoothes the transition between similar colors. As a result, the color areas look more homogeneous.</translation>
    </message>
    <message>
        <source>comicsPosterizing_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Posterizing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Merging of similarly colored pixels. This parameter affects the number of distinguishable colors during simplification. At higher values of this parameter, fewer colors are used, and the image becomes more uniform and flat.</translation>
    </message>
    <message>
        <source>comicsSmoothSegment_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Smoothing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Smoothness of lines dividing posterized colors: the higher the value, the smoother the lines are between these areas. At lower values the border between colors becomes more "jagged".</translation>
    </message>
    <message>
        <source>comicsOutlinesBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Outlines&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose the &lt;b&gt;Outlines&lt;/b&gt; check-box to add black outlines to color areas and activate the edge adjustment parameters.</translation>
    </message>
    <message>
        <source>comicsDetail_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Level of Detail&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Level of detail and strokes that form the border.</translation>
    </message>
    <message>
        <source>comicsSensitivity_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sensitivity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It affects the intensity of boundary lines. The higher the value, the more lines appear in the image. Reduce the value to remove extra lines.</translation>
    </message>
    <message>
        <source>comicsThickness_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Thickness of the black boundary lines. At the minimum value, contours are one pixel in width, while increasing the value makes lines thicker.</translation>
    </message>
    <message>
        <source>comicsReg_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Definition&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It changes size, appearance, and position of lines and method of designating contours. At higher values, more lines are used and the details of an image are more defined.</translation>
    </message>
    <message>
        <source>comicsSmoothEdge_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sharpen&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Sharpness of lines. At higher values, lines have more clarity and more vividly and accurately trace areas. At lower values lines become thicker and blurred.</translation>
    </message>
</context>
<context>
    <name>OutlineUIClass</name>
    <message>
        <source>Detail</source>
        <translation>Level of Detail</translation>
    </message>
    <message>
        <source>Sensitivity</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Thickness</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>Reg</source>
        <translation>Definition</translation>
    </message>
    <message>
        <source>Smooth Edge</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>Outline Color</source>
        <translation>Paint Color</translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation>Background Color</translation>
    </message>
    <message>
        <source>comicsDetail_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Level of Detail&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Level of detail and strokes that form the border.</translation>
    </message>
    <message>
        <source>comicsSensitivity_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sensitivity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the intensity of boundary lines. The higher the value of this parameter, the more lines are applied to the image. The value should be reduced to remove extra lines.</translation>
    </message>
    <message>
        <source>comicsThickness_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The thickness of the black boundary lines. At the minimum value lines are one pixel in width, while increasing the value makes lines thicker.</translation>
    </message>
    <message>
        <source>comicsReg_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Definition&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the size, appearance, and position of lines, as well as how lines define areas of an image. At higher values of this parameter more lines are used and the details of an image are more defined.</translation>
    </message>
    <message>
        <source>comicsSmoothEdge_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sharpen&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the sharpness of lines. At higher values lines have more clarity and more vividly and accurately trace boundares. At lower values lines become thicker and blurred.</translation>
    </message>
    <message>
        <source>outlineForeground_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Paint Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Please click on the plate and select a color.</translation>
    </message>
    <message>
        <source>outlineBackground_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Background Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Please click on the plate and select a color.</translation>
    </message>
</context>
<context>
    <name>LinotypeUIClass</name>
    <message>
        <source>Posterizing</source>
        <translation>Posterizing</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Level of Detail</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Sharpen</translation>
    </message>
    <message>
        <source>More White</source>
        <translation>More White</translation>
    </message>
    <message>
        <source>More Black</source>
        <translation>More Black</translation>
    </message>
    <message>
        <source>Paint Color</source>
        <translation>Paint Color</translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation>Background Color</translation>
    </message>
    <message>
        <source>linotypePosterizing_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Posterizing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It simplifies an original image through the reduction of similarly colored pixels.</translation>
    </message>
    <message>
        <source>linotypeDetail_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Level of Detail&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Amount of detail and lines in an image. Increasing the value gives more detail and a darker image.</translation>
    </message>
    <message>
        <source>linotypeThickness_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sharpen&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The distinctness of the image's lines. Increasing this parameter makes strokes appear clearer and more precise, without affecting the overall level of detail. Blurry images will appear darker.</translation>
    </message>
    <message>
        <source>linotypeWBlack_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;More White&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Increases the background areas filled in white.</translation>
    </message>
    <message>
        <source>linotypeThrArea_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;More Black&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Increases the "printed" areas filled in black.</translation>
    </message>
    <message>
        <source>linotypeForeground_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Paint Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose the color of paint (ink).</translation>
    </message>
    <message>
        <source>outlineBackground_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Background Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click the plate and select a background color.</translation>
    </message>
</context>
<context>
    <name>PointsUIClass</name>
    <message>
        <source>Size of point</source>
        <translation>Size of Dots</translation>
    </message>
    <message>
        <source>Number of points</source>
        <translation>Density</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Scatter of Hue</source>
        <comment>Point Varying</comment>
        <translation>Color Variety</translation>
    </message>
    <message>
        <source>Relief Value</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>Aspect</source>
        <translation>Aspect</translation>
    </message>
    <message>
        <source>Random Value</source>
        <translation>Random Seed</translation>
    </message>
    <message>
        <source>pointSizePoint_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Size of Dots&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter specifies the maximum size of the points.</translation>
    </message>
    <message>
        <source>pointNumPoint_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Density&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the number of points. The higher the value, the fewer areas will remain unpainted.</translation>
    </message>
    <message>
        <source>pointSaturation_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Saturation&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter defines the intensity of the color of the brush strokes. At the value = 0, the strokes have saturation of the original image. With increasing the parameter, the colors become brighter and more saturated.</translation>
    </message>
    <message>
        <source>pointVaryHue_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Color Variety&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When increasing the parameter, some of the points will change their color. The higher the value, the more colors appear in the image and the more saturated they become.</translation>
    </message>
    <message>
        <source>pointReliefVal_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Relief&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter gives volume to the strokes. At low values the points are flat. The higher the value the more pronounced the strokes are.</translation>
    </message>
    <message>
        <source>pointAspect_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Aspect&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter determines the shape of the strokes. At the value = 0, the strokes have a circular shape, when increasing the parameter they turn into ellipses.</translation>
    </message>
    <message>
        <source>pointRandomVal_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Random Seed&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This is the starting number for the random number generator that defines the distribution of the brush strokes. Every number produces a unique distribution of color spots.</translation>
    </message>
</context>
<context>
    <name>StencilUIClass</name>
    <message>
        <source>Blur</source>
        <translation>Blur</translation>
    </message>
    <message>
        <source>Distortion</source>
        <translation>Smoothness</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Shadows</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Highlights</translation>
    </message>
    <message>
        <source>Paint Color</source>
        <translation>Paint</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Midtones</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Colorize by original</source>
        <translation>Mixing</translation>
    </message>
    <message>
        <source>Edge</source>
        <translation>Contours</translation>
    </message>
    <message>
        <source>Hatching</source>
        <translation>Hatching</translation>
    </message>
    <message>
        <source>PopArt</source>
        <translation>Pop Art</translation>
    </message>
    <message>
        <source>Extent</source>
        <translation>Sensitivity</translation>
    </message>
    <message>
        <source>Accent</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>Step Hatching</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>Thick Hatching</source>
        <translation>Thickness</translation>
    </message>
    <message>
        <source>Poster</source>
        <translation>Posterizing</translation>
    </message>
    <message>
        <source>Tilt Random</source>
        <translation>Random Tilt</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Cross-hatching</translation>
    </message>
    <message>
        <source>PopArt Type</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>Placing</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>Element Step</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Element Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Circle</source>
        <comment>comboBox</comment>
        <translation>Circle</translation>
    </message>
    <message>
        <source>Square</source>
        <comment>comboBox</comment>
        <translation>Square</translation>
    </message>
    <message>
        <source>Rhombus</source>
        <comment>comboBox</comment>
        <translation>Rhombus</translation>
    </message>
    <message>
        <source>Triangle</source>
        <comment>comboBox</comment>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>Cross</source>
        <comment>comboBox</comment>
        <translation>Cross</translation>
    </message>
    <message>
        <source>Dollar</source>
        <comment>comboBox</comment>
        <translation>Dollar</translation>
    </message>
    <message>
        <source>Blur_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blur&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Preliminary smoothing of the original image. It helps to simplify the image and remove odd details.</translation>
    </message>
    <message>
        <source>Distortion_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Smoothness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Smoothness of borders of areas in the image.</translation>
    </message>
    <message>
        <source>Shadow_Light_Splitters_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Shadows/Highlights&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The left slider is responsible for the number of areas filled with the dark color (in the range from gray to black), the right one - for the number of areas filled with the light color (in the range from white to gray).</translation>
    </message>
    <message>
        <source>Paint Color_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Paint Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This color is used for drawing outlines and dark areas. Click the plate and select a color.</translation>
    </message>
    <message>
        <source>Medium level_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Midtones&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Use the slider to adjust a tint for the intermediate zone.</translation>
    </message>
    <message>
        <source>Background Color_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Background Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This color is used for the light areas. Click the plate and select a background color.</translation>
    </message>
    <message>
        <source>Colorize_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Mixing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The check-box allows you to merge the result with the original image in the Multiply mode. </translation>
    </message>
    <message>
        <source>Edge_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Contours&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to add outlines to the image.</translation>
    </message>
    <message>
        <source>Hatching_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Hatching&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to add hatching to the midtone areas.</translation>
    </message>
    <message>
        <source>PopArt_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Pop Art&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to fill the midtone areas with pattern elements (a retro halftone effect).</translation>
    </message>
    <message>
        <source>Extent_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Sensitivity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Number of the contour lines.</translation>
    </message>
    <message>
        <source>Accent_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Intensity and width of the contour lines.</translation>
    </message>
    <message>
        <source>Step Hatching_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Step&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Distance between hatching lines and their number.</translation>
    </message>
    <message>
        <source>Thick Hatching_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Width of lines.</translation>
    </message>
    <message>
        <source>Poster_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Posterizing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Number of areas with different hatching. At a value of 100, the hatching is uniform.</translation>
    </message>
    <message>
        <source>Tilt Random_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Random Tilt&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;A generator that creates a random hatching direction.</translation>
    </message>
    <message>
        <source>Cross_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Cross-hatching&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The check-box enables the cross-hatching mode. Strokes are drawn across in different directions.</translation>
    </message>
    <message>
        <source>PopArt Type_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Pattern&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Select a type of the elements: Circle, Square, Rhombus, Triangle, Cross, Dollar.</translation>
    </message>
    <message>
        <source>Placing_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Offset&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The elements located one below the other are shifted by half the interval.</translation>
    </message>
    <message>
        <source>Element Step_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Interval&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Distance between the elements.</translation>
    </message>
    <message>
        <source>Element Size_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Size of the elements. The elements can blend in to create a denser shading effect.</translation>
    </message>
</context>
<context>
    <name>OilstrUIClass</name>
    <message>
        <source>Simplicity</source>
        <translation>Simplicity</translation>
    </message>
    <message>
        <source>oilSimplicity TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Simplicity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter defines to what extent the painting will be simplified.The higher the value of the parameter, the rougher are the strokes and the less details are kept. A high value of the parameter provides for more resemblance to a painting.</translation>
    </message>
    <message>
        <source>Stroke Curvature</source>
        <translation>Stroke Curvature</translation>
    </message>
    <message>
        <source>oilStrokeCurvature TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Curvature&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter sets the stroke form – from almost straight lines (value= 0) to curved (value higher than 0). The complexity and curvature of the strokes depend on the parameter's value.</translation>
    </message>
    <message>
        <source>Max Stroke Length</source>
        <translation>Max Stroke Length</translation>
    </message>
    <message>
        <source>oilStrokeLengthMax TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Max Stroke Length&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter sets the maximum length that a stroke can have.</translation>
    </message>
    <message>
        <source>Stroke Thickness</source>
        <translation>Stroke Thickness</translation>
    </message>
    <message>
        <source>oilStrokeThickness TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The width of the strokes.</translation>
    </message>
    <message>
        <source>Stroke Intensity</source>
        <translation>Stroke Intensity</translation>
    </message>
    <message>
        <source>oilStrokeIntensity TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Intensity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The higher the values of the parameter, the more distinct and discernible are the strokes.</translation>
    </message>
    <message>
        <source>Stroke Density</source>
        <translation>Stroke Density</translation>
    </message>
    <message>
        <source>oilStrokeDensity TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Density&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter increases the number of long strokes and changes their position on the image.</translation>
    </message>
    <message>
        <source>Microdetails</source>
        <translation>Microdetails</translation>
    </message>
    <message>
        <source>oilMicrodetails TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Microdetails&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter strengthens/weakens the clearness of thin strokes, thus correcting the level of detail on the image.</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>oilSaturation TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Saturation&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Toning the image with brighter colors.</translation>
    </message>
    <message>
        <source>Relief</source>
        <translation>Relief</translation>
    </message>
    <message>
        <source>oilRelief TEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Relief&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter gives volume to the strokes, which results in a relief surface.</translation>
    </message>
</context>
<context>
    <name>WatercolorUIClass</name>
    <message>
        <source>Simplicity</source>
        <translation>Simplicity</translation>
    </message>
    <message>
        <source>watercolorSimplicity_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Simplicity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter affects the simplification of the image. At higher values strokes are applied more roughly to the image and details are decreased. For a closer resemblance to the original photo this parameter should be set to a lower value, which will preserve more of the original contours. A high value of the parameter provides a greater resemblance to a painting.</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>watercolorSaturation_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Saturation&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the intensity of colors. The higher the value for this parameter, the cleaner and brighter colors will become in the painting.</translation>
    </message>
    <message>
        <source>Variance</source>
        <translation>Variance</translation>
    </message>
    <message>
        <source>watercolorVariance_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Variance&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the heterogeneity of strokes in uniform areas.  It changes the number of color tones in strokes over a gradient. At higher value, the number of tone variations in strokes is larger, the differences in tone variations appear more distinct. At lower values the areas are more homogeneous and strokes appear smoother. It is useful when there are large uniform areas in an image and you want to add some variety in tone to the result.</translation>
    </message>
    <message>
        <source>Stroke Intencity</source>
        <translation>Stroke Intensity</translation>
    </message>
    <message>
        <source>watercolorStrokeIntencity_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Intensity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter affects the visibility of strokes. At higher values the borders of strokes appear stronger. The lower the value, the more the result will resemble the original image.</translation>
    </message>
    <message>
        <source>Blurring</source>
        <translation>Blurring</translation>
    </message>
    <message>
        <source>watercolorBlurring_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blurring&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter blurs stroke edges and smears paint.</translation>
    </message>
    <message>
        <source>Glazing</source>
        <translation>Glazing</translation>
    </message>
    <message>
        <source>watercolorGlazing_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Glazing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter adds more vivid strokes over a uniformly painted area.  The higher the value of this parameter, the stronger the change in basic color tones. In watercolor painting this technique is known as glazing. It adds a thin semi-transparent layer over a dry existing layer. It lets to create very beautiful deep colors.</translation>
    </message>
    <message>
        <source>Smearing</source>
        <translation>Smearing</translation>
    </message>
    <message>
        <source>watercolorSmearing_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Smearing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When you activate this option, paint colors flow together and smear, changing the boundaries. If this leads to a strong distortion of objects just uncheck this option.</translation>
    </message>
</context>
<context>
    <name>PastelUIClass</name>
    <message>
        <source>Pastel Stroke Thickness</source>
        <translation>Pastel Stroke Thickness</translation>
    </message>
    <message>
        <source>pastelWideStroke_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Pastel Stroke Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The width of the pastel strokes.</translation>
    </message>
    <message>
        <source>Intensity</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>pastelStepStroke_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Intensity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How distinct the strokes are: higher values give shorter steps and denser chalk.</translation>
    </message>
    <message>
        <source>Density</source>
        <translation>Density</translation>
    </message>
    <message>
        <source>pastelNumStroke_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Density&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The number of strokes laid over the image.</translation>
    </message>
    <message>
        <source>Lightening</source>
        <translation>Lightening</translation>
    </message>
    <message>
        <source>pastelLightnessStroke_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Lightening&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How much of the paper shows through the chalk: higher values give a lighter picture.</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>pastelSelection_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Smoothing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Smoothing of the image before the strokes are laid: higher values give fewer, calmer strokes.</translation>
    </message>
    <message>
        <source>pastelMinMaxLength_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Min/Max Stroke Length&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The shortest and the longest stroke; strokes shorter than a fifth of the minimum are not painted.</translation>
    </message>
</context>
<context>
    <name>GouacheUIClass</name>
    <message>
        <source>Primary Strokes</source>
        <comment>gouache</comment>
        <translation>Primary Strokes</translation>
    </message>
    <message>
        <source>Additional Strokes</source>
        <comment>gouache</comment>
        <translation>Additional Strokes</translation>
    </message>
    <message>
        <source>Density</source>
        <comment>gouache</comment>
        <translation>Density</translation>
    </message>
    <message>
        <source>Stroke Thickness</source>
        <comment>gouache</comment>
        <translation>Stroke Thickness</translation>
    </message>
    <message>
        <source>Blurring</source>
        <comment>gouache blur size</comment>
        <translation>Blurring</translation>
    </message>
    <message>
        <source>Deviation</source>
        <comment>gouache</comment>
        <translation>Deviation</translation>
    </message>
    <message>
        <source>gouacheDensity_HINT</source>
        <comment>Primary Strokes</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Density&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The number of primary strokes laid over the image.</translation>
    </message>
    <message>
        <source>gouacheStrokeThickness_HINT</source>
        <comment>Primary Strokes</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The width of the primary strokes.</translation>
    </message>
    <message>
        <source>Density_HINT</source>
        <comment>Additional Strokes</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Density&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The number of additional, smaller strokes laid over the primary ones.</translation>
    </message>
    <message>
        <source>gouacheStrokeThickness_HINT</source>
        <comment>Additional Strokes</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Thickness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The width of the additional strokes.</translation>
    </message>
    <message>
        <source>gouacheMinMaxStroke_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Min/Max Stroke Length&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The shortest and the longest primary stroke.</translation>
    </message>
    <message>
        <source>gouacheMinMaxSpot_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Min/Max Stroke Length&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The shortest and the longest additional stroke.</translation>
    </message>
    <message>
        <source>gouacheBlurring_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blurring&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How strongly the texture of the paint shows: lower values give a smoother surface.</translation>
    </message>
    <message>
        <source>gouacheDeviation_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Deviation&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How far the strokes may turn away from the direction of the image's structure.</translation>
    </message>
</context>
<context>
    <name>PluginUIClass</name>
    <message>
        <source>Oilstr_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Oil&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Long strokes of oil paint along the image's structure.</translation>
    </message>
    <message>
        <source>BTN_LOAD_PRESET_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Import presets&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Read presets from a preset file (.canvora): check the presets to take, and the window switches to the file's style.</translation>
    </message>
    <message>
        <source>BTN_SAVE_PRESET_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Export presets&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Write the style's user presets that you check to a preset file (.canvora).</translation>
    </message>
    <message>
        <source>BTN_SHOWSTROKES_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Show Stroke&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Show or hide the direction lines over the photo in the Before view of oil and pastel.</translation>
    </message>
    <message>
        <source>BTN_LOAD_OUTLINES_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Import outlines&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Read direction lines from a .direction file; they take the place of the lines drawn and fit this image's size.</translation>
    </message>
    <message>
        <source>BTN_SAVE_OUTLINES_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Export outlines&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Write the direction lines to a .direction file, to use them again on this or another image. The options the host stores hold no lines: its repeat of the filter without this window paints without them.</translation>
    </message>
    <message>
        <source>BTN_LINEPEN_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stroke Direction&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Draw lines on the photo in the Before view: the strokes of oil and pastel follow them. Drag to draw a line; with Shift held the last piece stays straight, and the next press goes on from its end. Each line is one undo step. The lines are not stored with the options: the host's repeat of the filter without this window paints without them (export them to use them again).</translation>
    </message>
    <message>
        <source>BTN_LINEDROP_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Eraser&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Drag over direction lines to erase them. Right-click the photo to set the eraser's size.</translation>
    </message>
    <message>
        <source>BTN_COLORBRUSH_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Color Brush&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Paint over the painting in the After view with the style's first color. Right-click for the size, hardness, strength and color; Shift-click draws a straight stroke.</translation>
    </message>
    <message>
        <source>BTN_COLORERASE_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Color Eraser&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Paint over the painting in the After view with the style's second color. Right-click for the size, hardness and strength.</translation>
    </message>
    <message>
        <source>BTN_BLUR_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blur tool&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Soften the painting where you drag, in the After view. Right-click for the diameter, hardness and the blur's radius.</translation>
    </message>
    <message>
        <source>BTN_SMUDGE_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Smudge tool&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Carry the paint along your stroke, in the After view. Right-click for the size, hardness and strength.</translation>
    </message>
    <message>
        <source>BTN_RESTORE_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Restore Brush&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Bring the photo back where you drag, in the After view. Right-click for the size, hardness and strength.</translation>
    </message>
    <message>
        <source>button preset list TEXT hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Presets&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The style's presets: Default, the factory presets and, after the line, your own. While the list is open, the highlighted preset shows painted on a small copy of the photo.</translation>
    </message>
    <message>
        <source>button save preset TEXT hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Save&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Keep the options as a user preset, under the name in the preset list.</translation>
    </message>
    <message>
        <source>button delete preset TEXT hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Delete&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Remove the chosen user preset.</translation>
    </message>
    <message>
        <source>button reset preset TEXT hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Reset&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Go back to the options of the preset you changed.</translation>
    </message>
    <message>
        <source>Min/Max Stroke Length</source>
        <translation>Min/Max Stroke Length</translation>
    </message>
    <message>
        <source>Import presets</source>
        <comment>TOOLTIP</comment>
        <translation>Import presets</translation>
    </message>
    <message>
        <source>Export presets</source>
        <comment>TOOLTIP</comment>
        <translation>Export presets</translation>
    </message>
    <message>
        <source>Show Stroke</source>
        <translation>Show Stroke</translation>
    </message>
    <message>
        <source>Import outlines</source>
        <comment>TOOLTIP</comment>
        <translation>Import outlines</translation>
    </message>
    <message>
        <source>Export outlines</source>
        <comment>TOOLTIP</comment>
        <translation>Export outlines</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Stroke Direction</source>
        <translation>Stroke Direction</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>Eraser</translation>
    </message>
    <message>
        <source>Color Brush</source>
        <translation>Color Brush</translation>
    </message>
    <message>
        <source>Color Eraser</source>
        <translation>Color Eraser</translation>
    </message>
    <message>
        <source>Blur tool</source>
        <translation>Blur tool</translation>
    </message>
    <message>
        <source>Smudge tool</source>
        <translation>Smudge tool</translation>
    </message>
    <message>
        <source>Restore Brush</source>
        <translation>Restore Brush</translation>
    </message>
    <message>
        <source>Before</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>After</source>
        <translation>After</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>Style:</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Presets</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Painting</source>
        <translation>Painting</translation>
    </message>
    <message>
        <source>Post processing</source>
        <translation>Post processing</translation>
    </message>
    <message>
        <source>Oil</source>
        <translation>Oil</translation>
    </message>
    <message>
        <source>Comics</source>
        <translation>Comics</translation>
    </message>
    <message>
        <source>Outlines</source>
        <translation>Outlines</translation>
    </message>
    <message>
        <source>Linocut</source>
        <translation>Linocut</translation>
    </message>
    <message>
        <source>Watercolor</source>
        <translation>Watercolor</translation>
    </message>
    <message>
        <source>Pastel</source>
        <translation>Pastel</translation>
    </message>
    <message>
        <source>Gouache</source>
        <translation>Gouache</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>Stencil</source>
        <translation>Stencil</translation>
    </message>
    <message>
        <source>BTN_MOVETOOL_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Preview&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The style paints the part of the image inside the preview rectangle as you change the options. Press inside the rectangle and drag to move it, or double-click outside it to centre it there; hold the button down inside it to see the photo.</translation>
    </message>
    <message>
        <source>OilstrTab_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Oil&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The options of the oil style.</translation>
    </message>
    <message>
        <source>comics_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Comics&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Flat colors with black outlines, as in a comic book.</translation>
    </message>
    <message>
        <source>outlines_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Pen &amp; Ink&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;A drawing of lines in two colors.</translation>
    </message>
    <message>
        <source>linotype_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Linocut&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;A two-color print cut from the image's areas; it paints the whole image when you press Run.</translation>
    </message>
    <message>
        <source>watercolor_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Watercolor&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Soft strokes of transparent paint on textured paper.</translation>
    </message>
    <message>
        <source>pastel_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Pastel&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Chalk strokes along the image's structure.</translation>
    </message>
    <message>
        <source>gouache_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Gouache&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Opaque strokes of thick paint.</translation>
    </message>
    <message>
        <source>points_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Points&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;A picture of colored dots.</translation>
    </message>
    <message>
        <source>stencil_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stencil&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Areas of two colors with contours, hatching or pop-art patterns.</translation>
    </message>
</context>
<context>
    <name>PluginUI</name>
    <message>
        <source>Oilstr_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Oil&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Long strokes of oil paint along the image's structure.</translation>
    </message>
    <message>
        <source>startTEXT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Canvora&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose a style on the right and change its options: the preview rectangle shows the painting of its part of the image. &lt;b&gt;Run&lt;/b&gt; (or the &lt;b&gt;After&lt;/b&gt; tab) paints the whole image, &lt;b&gt;OK&lt;/b&gt; gives the painting to the host. Hover over any control to read what it does.</translation>
    </message>
    <message>
        <source>Error opening texture library</source>
        <translation>Error opening texture library</translation>
    </message>
    <message>
        <source>Error loading image data from host application</source>
        <translation>Error loading image data from host application</translation>
    </message>
    <message>
        <source>Error saving image data back to host application</source>
        <translation>Error saving image data back to host application</translation>
    </message>
    <message>
        <source>Error processing image</source>
        <translation>The style could not paint the image.</translation>
    </message>
    <message>
        <source>Post-processing failed; the picture shows the steps that worked</source>
        <translation>Post-processing failed; the picture shows the steps that worked.</translation>
    </message>
</context>
<context>
    <name>CommonText</name>
    <message>
        <source>Load image from file</source>
        <translation>Load image from file</translation>
    </message>
    <message>
        <source>LoadImage_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Load image from file&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Open an image file.</translation>
    </message>
    <message>
        <source>Save result image into file</source>
        <translation>Save result image into file</translation>
    </message>
    <message>
        <source>SaveImage_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Save result image into file&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Save the painting into a file.</translation>
    </message>
    <message>
        <source>Print result image on printer</source>
        <translation>Print result image on printer</translation>
    </message>
    <message>
        <source>Print_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Print result image on printer&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Print the painting.</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Help_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Help&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Open the help.</translation>
    </message>
    <message>
        <source>About the program</source>
        <translation>About the program</translation>
    </message>
    <message>
        <source>Info_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;About the program&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Show the version of the program.</translation>
    </message>
    <message>
        <source>Apply the result to the image</source>
        <translation>Apply the result to the image</translation>
    </message>
    <message>
        <source>Apply_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Apply the result to the image&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Paint the whole image when it is not painted yet, give the painting to the host and close the window (Ctrl+S).</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>BTN_OPTION_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Preferences&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Change the program's settings.</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>Run</translation>
    </message>
    <message>
        <source>Run_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Run&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Paint the whole image in the chosen style and show it in the After view.</translation>
    </message>
    <message>
        <source>Cancel the result</source>
        <translation>Cancel the result</translation>
    </message>
    <message>
        <source>Cancel_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Cancel the result&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Close the window without changing the image.</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>BTN_UNDO_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Undo&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Undo the last change.</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>BTN_REDO_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Redo&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Redo the change undone last.</translation>
    </message>
    <message>
        <source>Batch processing</source>
        <translation>Batch processing</translation>
    </message>
    <message>
        <source>BTN_BATCH_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Batch processing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Process several images.</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>BTN_SHARE_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Share&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Share the painting.</translation>
    </message>
</context>
<context>
    <name>Pelor::DataView::Navigator</name>
    <message>
        <source>Navigator</source>
        <translation>Navigator</translation>
    </message>
    <message>
        <source>NAVIGATOR_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Navigator&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The whole image with the part the view shows; drag the frame to move the view.</translation>
    </message>
</context>
<context>
    <name>UndoRedo</name>
    <message>
        <source>Hand Tool</source>
        <translation>Hand Tool</translation>
    </message>
    <message>
        <source>Zoom Tool</source>
        <translation>Zoom Tool</translation>
    </message>
</context>
<context>
    <name>DocumentTools</name>
    <message>
        <source>HandTool_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Hand Tool&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Drag the image to move the view. A double click on the button fits the image into the view.</translation>
    </message>
    <message>
        <source>ZoomTool_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Zoom Tool&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click to zoom in, Alt-click to zoom out. A double click on the button shows the image at 100 %.</translation>
    </message>
</context>
<context>
    <name>PostAdjustUIClass</name>
    <message>
        <source>Blend with Original</source>
        <translation>Blend with Original</translation>
    </message>
    <message>
        <source>Blend with Original_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blend with Original&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Merge the effect with the original image. With a value of 0, no blending occurs. The higher the parameter, the more the original colors are mixed with the result.</translation>
    </message>
    <message>
        <source>Blend Method_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blend Mode&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose the blending method.</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>page_Adjust Use Adjust</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blend with Original&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Blend with Original&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Merge the effect with the original image. With a value of 0, no blending occurs. The higher the parameter, the more the original colors are mixed with the result.</translation>
    </message>
</context>
<context>
    <name>PostArtUIClass</name>
    <message>
        <source>Decoration</source>
        <translation>Decoration</translation>
    </message>
    <message>
        <source>page_Decoration Use Decoration</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Decoration&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Using the &lt;b&gt;Decoration&lt;/b&gt; tab, you can adjust the canvas, apply a frame, and add a text to your image.</translation>
    </message>
    <message>
        <source>Text</source>
        <comment>tab name</comment>
        <translation>Text</translation>
    </message>
    <message>
        <source>Canvas</source>
        <comment>tab name</comment>
        <translation>Canvas</translation>
    </message>
    <message>
        <source>Frame</source>
        <comment>tab name</comment>
        <translation>Frame</translation>
    </message>
</context>
<context>
    <name>PostFrameUIClass</name>
    <message>
        <source>page_Frame Use Frame</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Frame&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;To activate the options, enable the &lt;b&gt;Frame&lt;/b&gt; check-box.</translation>
    </message>
    <message>
        <source>Use Frame</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>Partout</source>
        <translation>Passe-Partout</translation>
    </message>
    <message>
        <source>Frame Width</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Flip Texture Vertical</source>
        <translation>Flip Vertical</translation>
    </message>
    <message>
        <source>Mirror Texture to Align</source>
        <translation>Mirror Texture</translation>
    </message>
    <message>
        <source>Use 3D</source>
        <translation>Apply 3D Effect</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>Surface Convexity</source>
        <translation>Smooth Transition</translation>
    </message>
    <message>
        <source>Flip Texture Horizontal</source>
        <translation>Flip Horizontal</translation>
    </message>
    <message>
        <source>Tumble Texture</source>
        <translation>Rotate 90°</translation>
    </message>
    <message>
        <source>Tumble Texture in Corners</source>
        <translation>In Corners 45°</translation>
    </message>
    <message>
        <source>Random Texture</source>
        <translation>Random Patterns</translation>
    </message>
    <message>
        <source>Frame Color</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Intensity</translation>
    </message>
    <message>
        <source>Stroke Count</source>
        <translation>Strokes Number</translation>
    </message>
    <message>
        <source>Smoothness</source>
        <translation>Smooth Transition</translation>
    </message>
    <message>
        <source>Shear Width</source>
        <translation>Bevel Depth</translation>
    </message>
    <message>
        <source>Shear Slope</source>
        <translation>Slope</translation>
    </message>
    <message>
        <source>Shadow Play</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Cutting Corners</source>
        <translation>Chamfer</translation>
    </message>
    <message>
        <source>Rounded</source>
        <translation>Round</translation>
    </message>
    <message>
        <source>Fully</source>
        <translation>Ledge</translation>
    </message>
    <message>
        <source>classic Panel Texture Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Texture&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click to select a texture sample.</translation>
    </message>
    <message>
        <source>classic Frame Width Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the width of the frame.</translation>
    </message>
    <message>
        <source>classic Texture Brightness Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Texture Brightness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;To darken the frame, set a value less than 100%; to brighten it up, use higher than 100%.</translation>
    </message>
    <message>
        <source>classic Flip Texture Vertical Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Flip Vertical&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When the button is enabled, the outer and the inner edges of the frame swap over.</translation>
    </message>
    <message>
        <source>classic Mirror Texture to Align Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Mirror Texture&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It combines the texture edges using the specular reflection. Enable the button to get rid of joins. The texture will be mirrored to achieve a smooth transition.</translation>
    </message>
    <message>
        <source>classic Average Brightness Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Average Brightness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The button removes the joints by averaging the brightness of the texture samples to achieve a smooth transition.</translation>
    </message>
    <message>
        <source>classic 3D Use3D Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Apply 3D Effect&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to give the frame a 3D look.</translation>
    </message>
    <message>
        <source>classic 3D Light Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Light Source&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Use the dagger on the ball to set the probable light source that affects the appearance of the shadow.</translation>
    </message>
    <message>
        <source>classic 3D Contrast Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Volume&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter affects the depth of the picture frame. At 0, the texture is flat.</translation>
    </message>
    <message>
        <source>classic 3D Convexity Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Smooth Transition&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter adjusts the smoothness of the border between the convex part and the bevel.</translation>
    </message>
    <message>
        <source>classic 3D BevelWidth Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Bevel Width&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This parameter sets the size of the bevel.</translation>
    </message>
    <message>
        <source>classic Scale Image to Frame Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Scale Image to Frame&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When the check-box is enabled, the image is scaled to fit the frame. When it is disabled, the frame applies over the image.</translation>
    </message>
    <message>
        <source>page_Object Panel Texture Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Texture&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click to select a texture sample.</translation>
    </message>
    <message>
        <source>page_Object Frame Width Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the width of the frame.</translation>
    </message>
    <message>
        <source>page_Object Texture Brightness Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Texture Brightness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;To darken the frame, set a value less than 100%; to brighten it up, use higher than 100%.</translation>
    </message>
    <message>
        <source>page_Object Flip Texture Vertical Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Flip Vertical&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When the button is enabled, the outer and the inner edges of the frame swap over.</translation>
    </message>
    <message>
        <source>page_Object Flip Texture Horizontal Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Flip Horizontal&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the button to interchange the left and the right parts of the texture.</translation>
    </message>
    <message>
        <source>page_Object Tumble TextureHint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Rotate 90°&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the button to rotate the texture samples along the image borders.</translation>
    </message>
    <message>
        <source>page_Object Tumble Texture in Corner Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;In Corners 45°&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the button to rotate the samples in the corners.</translation>
    </message>
    <message>
        <source>page_Object Random Texture Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Random Patterns&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When the check-box is enabled, the pattern frame is generated using randomly selected objects.</translation>
    </message>
    <message>
        <source>page_Object Random Seed Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Random Seed&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This is the starting number for the random number generator. Every number corresponds a particular set and distribution of patterns.</translation>
    </message>
    <message>
        <source>page_Stroke Frame Color Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click in the color plate and select a color of the lines which form the frame.</translation>
    </message>
    <message>
        <source>page_Stroke MainColor hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click in the color plate and select a color of the lines which form the frame.</translation>
    </message>
    <message>
        <source>page_Stroke Transparent Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Transparency&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When the check-box is enabled, the lines are transparent. </translation>
    </message>
    <message>
        <source>page_Stroke Opacity Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Intensity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;You can change the visibility of the lines.</translation>
    </message>
    <message>
        <source>page_Stroke Frame Width Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Adjust the width of the frame.</translation>
    </message>
    <message>
        <source>page_Stroke Stroke Count Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Strokes Number&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Set the number of strokes drawn on each side of the frame.</translation>
    </message>
    <message>
        <source>page_Stroke Stroke Width Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Stroke Width&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Adjust the width of the lines.</translation>
    </message>
    <message>
        <source>page_Stroke Stroke Length Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Stroke Length&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It sets the length of the lines (in % from the frame size).</translation>
    </message>
    <message>
        <source>page_Stroke Randon Seed Hint</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Random Seed&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter randomly changes the distribution of the strokes in the frame. Every number corresponds to a particular strokes distribution.</translation>
    </message>
    <message>
        <source>Frame Color_effectVintage_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose the color of the vignette.</translation>
    </message>
    <message>
        <source>Opacity_effectVintage_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Intensity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The amount of color of the vignette.</translation>
    </message>
    <message>
        <source>effectVintageMidpoint_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the effect area.</translation>
    </message>
    <message>
        <source>effectVintageRoundness_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Shape&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;It affects rounding of the edges and changes the central part of the image from a rectangle (at negatives values) to a circle (at positive values).</translation>
    </message>
    <message>
        <source>effectVintageFeather_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Smooth Transition&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Adjust the smoothness of the boundary between the shaded area and the central part. Increasing the value increases the fading effect.</translation>
    </message>
    <message>
        <source>effectVintageShift_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Position&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Move the white marker to shift the vignette. You can see the current coordinates of the center in the X and Y fields.</translation>
    </message>
    <message>
        <source>partoutFrameWidth_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the width of the passe-partout.</translation>
    </message>
    <message>
        <source>partoutFrameColor_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Mat Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click in the color plate and select a color.</translation>
    </message>
    <message>
        <source>partoutShearWidth_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Bevel Depth&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter sets the thickness of the border cutting line (in % of the general passe-partout width).</translation>
    </message>
    <message>
        <source>partoutShearColor_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Bevel Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Click in the color plate and select a color.</translation>
    </message>
    <message>
        <source>partoutShearSlope_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Slope&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Choose the direction of the bevel.</translation>
    </message>
    <message>
        <source>partoutShadowPlay_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Shadow&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter adjusts the intensity of the shadow on the inner edge of the passe-partout.</translation>
    </message>
    <message>
        <source>partoutSunPoint_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Light Source&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Move the marker on the ball to set the probable light source that affects the appearance of the shadow.</translation>
    </message>
    <message>
        <source>partoutCornerSize_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Chamfer&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the size of the sloping edge in the corners.</translation>
    </message>
    <message>
        <source>partoutCornerRounded_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Round&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The inner corner takes a rounded shape.</translation>
    </message>
    <message>
        <source>partoutCornerFully_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Ledge&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The inner corner has a square shape.</translation>
    </message>
    <message>
        <source>Add Classic_partout_HINT</source>
        <translation>&lt;FONT COLOR=&quot;#18115A&quot;&gt;&lt;b&gt;Add Classic Frame&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to combine the &lt;b&gt;Passe-Partout&lt;/b&gt; effect with a &lt;b&gt;Classic&lt;/b&gt; frame.</translation>
    </message>
</context>
<context>
    <name>PostSignUIClass</name>
    <message>
        <source>Use Sign</source>
        <translation>Add:</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Bold Style</source>
        <translation>Bold Style</translation>
    </message>
    <message>
        <source>Italic Style</source>
        <translation>Italic Style</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>Size</source>
        <comment>Font</comment>
        <translation>Size</translation>
    </message>
    <message>
        <source>Stretch, %</source>
        <translation>Stretch, %</translation>
    </message>
    <message>
        <source>Image Scale</source>
        <comment>Font</comment>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Grayscale</source>
        <translation>Grayscale</translation>
    </message>
    <message>
        <source>Turn 90</source>
        <translation>Turn 90</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>page_Text Use Text</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Add Text or Watermark&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the check-box to add a text/watermark to the image.</translation>
    </message>
    <message>
        <source>signColorBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Text&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Enable the &lt;b&gt;Text&lt;/b&gt; check-box and type the text into the field. </translation>
    </message>
    <message>
        <source>signTextBody_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Text&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Type the text into the field (max 250 characters) and press &lt;b&gt;Enter&lt;/b&gt;.</translation>
    </message>
    <message>
        <source>signColorText_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Text&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;To change the color of the text, click on the plate and select a new color from the dialog.</translation>
    </message>
    <message>
        <source>signColorOutline_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Outline&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;You can change the color of the outer glow in the dialog that opens with a click on the plate. &lt;br&gt;Right-click to reset the color and clear the color plate.</translation>
    </message>
    <message>
        <source>signFontBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Font&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The drop-down list contains a set of system fonts that can be used when typing the text.</translation>
    </message>
    <message>
        <source>signFontName_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Font&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The drop-down list contains a set of system fonts that can be used when typing the text.</translation>
    </message>
    <message>
        <source>signFontBold_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Bold Style&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Apply the bold formatting.</translation>
    </message>
    <message>
        <source>signFontItalic_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Italic Style&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Apply the italic formatting.</translation>
    </message>
    <message>
        <source>signFontUnderline_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Underline&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The option allows you to underline the text.</translation>
    </message>
    <message>
        <source>signFontSize_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter sets the size of the characters.</translation>
    </message>
    <message>
        <source>signFontStretch_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Stretch&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter allows tightening or stretching the text by changing the interval between characters.</translation>
    </message>
    <message>
        <source>signImageBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Image&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Double-click the sample to load your image.</translation>
    </message>
    <message>
        <source>signImgScale_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Scale&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter allows you resize the inserted image.</translation>
    </message>
    <message>
        <source>signImgGrayscale_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Grayscale&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Activate the check box to turn the inserted image in black and white.</translation>
    </message>
    <message>
        <source>signOpacity_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Opacity&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter defines the transparency of the text/image.</translation>
    </message>
    <message>
        <source>signLocationBox_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Location&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Use the arrows to define the position of the inscription. You can move the text/image to any side and align it with the diagonal arrows or place it in the middle of the picture.</translation>
    </message>
</context>
<context>
    <name>Edgelune</name>
    <message>
        <source>Texture will be clean, you certain?</source>
        <translation>Clean the texture?</translation>
    </message>
</context>
<context>
    <name>Pelor::GUI::PelorImage</name>
    <message>
        <source>Warning</source>
        <translation>Attention</translation>
    </message>
</context>
<context>
    <name>PostSurfUIClass</name>
    <message>
        <source>Use Canvas</source>
        <translation>Use Canvas</translation>
    </message>
    <message>
        <source>Forming</source>
        <comment>tab name</comment>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Adjustment</source>
        <comment>tab name</comment>
        <translation>Adjustment</translation>
    </message>
    <message>
        <source>Scale</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>Repetition</source>
        <translation>Repetition</translation>
    </message>
    <message>
        <source>Reflection</source>
        <translation>Reflection</translation>
    </message>
    <message>
        <source>Alignment</source>
        <translation>Alignment</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>Embossment</source>
        <translation>Embossing</translation>
    </message>
    <message>
        <source>Distortion</source>
        <translation>Distortion</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>page_Face Use Canvas</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Use Canvas&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Use the settings in the &lt;b&gt;Canvas&lt;/b&gt; tab to choose and adjust a texture to imitate a drawing on a canvas or any other uneven surface. By default the parameters of the tab are disabled, and the picture comes out as if drawn on plain paper. To activate the parameters enable the &lt;b&gt;Use Canvas&lt;/b&gt; check-box.</translation>
    </message>
    <message>
        <source>page_Face Scale Hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Scale&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter sets the size of the repetitive pattern. By default it is set to 100%. The higher the value of the parameter, the larger the pattern is.</translation>
    </message>
    <message>
        <source>page_Face Repetition</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Repetition&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When this option is selected, the canvas is generated by simple repetition of the pattern.</translation>
    </message>
    <message>
        <source>page_Face Reflection</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Reflection&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;When this option is selected, the canvas is generated by repetition of the pattern, with the mirror reflection of the borders.</translation>
    </message>
    <message>
        <source>page_Face Alignment</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Alignment&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;This option is helpful if the initial texture has an uneven pattern. It helps to remove the unwanted "seams".</translation>
    </message>
    <message>
        <source>page_Face facePointS hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Light Source&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt; Use the dagger on the ball to set the probable light source during the shooting. The position of the light source influences the texture wrapping. To change the position of the light source, left-click on the required point of the ball. </translation>
    </message>
    <message>
        <source>page_Face Brightness Hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt; Brightness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt; The parameter allows changing the texture brightness. The higher the value of the parameter, the lighter is the texture. As a result, the output image gets lighter. </translation>
    </message>
    <message>
        <source>page_Face Embossment Hint</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Embossing&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter allows embossing the texture. The values of the parameter vary between 0 and 150. At 0, the texture is flat. As you increase the value of the parameter, the texture gets more prominent.</translation>
    </message>
    <message>
        <source>pageFace Distortion HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Distortion&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The parameter changes the clearness of the resulting image. The higher the value of the parameter, the more distorted and blurred the image becomes.</translation>
    </message>
</context>
<context>
    <name>PelorZipItemClass</name>
    <message>
        <source>Library</source>
        <translation>Library</translation>
    </message>
</context>
<context>
    <name>ZipLibrary</name>
    <message>
        <source>1-Antique</source>
        <translation>Antique</translation>
    </message>
    <message>
        <source>1-Christmas &amp; NY</source>
        <translation>Christmas &amp; NY</translation>
    </message>
    <message>
        <source>1-Classic</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>2-Happy Birthday</source>
        <translation>Happy Birthday</translation>
    </message>
    <message>
        <source>2-Pattern</source>
        <translation>Pattern</translation>
    </message>
    <message>
        <source>2-Wooden</source>
        <translation>Wooden</translation>
    </message>
    <message>
        <source>3-Halloween</source>
        <translation>Halloween</translation>
    </message>
    <message>
        <source>3-Plastic</source>
        <translation>Plastic</translation>
    </message>
    <message>
        <source>3-Surface</source>
        <translation>Surface</translation>
    </message>
    <message>
        <source>4-Fabric</source>
        <translation>Fabric</translation>
    </message>
    <message>
        <source>4-St.Valentine</source>
        <translation>St.Valentine</translation>
    </message>
    <message>
        <source>5-Carpet</source>
        <translation>Carpet</translation>
    </message>
    <message>
        <source>5-Nature</source>
        <translation>Nature</translation>
    </message>
    <message>
        <source>6-Brick</source>
        <translation>Brick</translation>
    </message>
    <message>
        <source>6-Stars</source>
        <translation>Stars</translation>
    </message>
    <message>
        <source>7-Animals</source>
        <translation>Animals</translation>
    </message>
    <message>
        <source>7-Geometry &amp; Doodles</source>
        <translation>Ornaments &amp; Doodles</translation>
    </message>
    <message>
        <source>7-Nature</source>
        <translation>Nature</translation>
    </message>
    <message>
        <source>8-Holidays</source>
        <translation>Holidays</translation>
    </message>
    <message>
        <source>9-Post Stamps</source>
        <translation>Post Stamps</translation>
    </message>
    <message>
        <source>Miscellaneous</source>
        <translation>Miscellaneous</translation>
    </message>
    <message>
        <source>&lt;Custom&gt;...</source>
        <translation>Custom...</translation>
    </message>
</context>
<context>
    <name>PostArtPage</name>
    <message>
        <source>Post processing</source>
        <translation>Post processing</translation>
    </message>
</context>
<context>
    <name>AboutBox</name>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
<context>
    <name>Canvora</name>
    <message>
        <source>Interrupt image processing?</source>
        <translation>Interrupt image processing?</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>comboBoxMode</name>
    <message>
        <source>Oil</source>
        <translation>Oil</translation>
    </message>
    <message>
        <source>Watercolor</source>
        <translation>Watercolor</translation>
    </message>
    <message>
        <source>Gouache</source>
        <translation>Gouache</translation>
    </message>
    <message>
        <source>Comics</source>
        <translation>Comics</translation>
    </message>
    <message>
        <source>Pen &amp; Ink</source>
        <translation>Pen &amp; Ink</translation>
    </message>
    <message>
        <source>Linocut</source>
        <translation>Linocut</translation>
    </message>
    <message>
        <source>Stencil</source>
        <translation>Stencil</translation>
    </message>
    <message>
        <source>Pastel</source>
        <translation>Pastel</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>Points</translation>
    </message>
</context>
<context>
    <name>Brushes</name>
    <message>
        <source>BRUSH_SIZE_PARAM_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Brush size&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The brush's diameter in pixels of the image.</translation>
    </message>
    <message>
        <source>All_HINT_Hardness</source>
        <comment>Common</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Hardness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How sharp the brush's edge is: at 100 % the whole brush works at full strength, lower values fade it out towards its edge.</translation>
    </message>
    <message>
        <source>All_HINT_Hardness</source>
        <comment>HistoryBrush</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Hardness&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How sharp the brush's edge is: at 100 % the whole brush works at full strength, lower values fade it out towards its edge.</translation>
    </message>
    <message>
        <source>All_HINT_Strength</source>
        <comment>Common</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Strength&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How strongly one stroke paints.</translation>
    </message>
    <message>
        <source>All_HINT_Diameter</source>
        <comment>Common</comment>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Diameter&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The brush's diameter in pixels of the image.</translation>
    </message>
    <message>
        <source>HistoryBrush_HINT_Strength</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Strength&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How much of the photo one stroke brings back.</translation>
    </message>
    <message>
        <source>SmudgeTool_HINT_Strength</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Strength&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How far a stroke carries the paint.</translation>
    </message>
    <message>
        <source>Blur_HINT_Radius</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Radius&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;How strongly the brush blurs: the radius of the blur in pixels.</translation>
    </message>
    <message>
        <source>Brush Color_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Brush Color&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The color the brush paints with: click, then click the image to take its color there; a double click opens the color dialog.</translation>
    </message>
</context>
<context>
    <name>NewsButton</name>
    <message>
        <source>Notifications_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;News&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;The news of the feed; the bell blinks while there are items you have not read.</translation>
    </message>
</context>
<context>
    <name>ColorComponentClass</name>
    <message>
        <source>ColorComponent_Sliders_HINT</source>
        <translation>&lt;FONT COLOR="#18115A"&gt;&lt;b&gt;Color Components&lt;/b&gt;&lt;/FONT&gt;&lt;br&gt;&lt;br&gt;Drag a slider or type a value to set one component of the color; a right click chooses the color model the sliders show.</translation>
    </message>
</context>
</TS>
