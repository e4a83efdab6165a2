// A header of the top layer.
#pragma once
